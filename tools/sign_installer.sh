#!/usr/bin/env bash
# sign_installer.sh EXE PKCS12 [PASSWORD_FILE]: signs EXE in place with Authenticode (SHA-256),
# with the certificate and key held in the PKCS#12 file. The password comes from PASSWORD_FILE
# or, without one, from the environment variable INSTALLER_SIGN_PASSWORD; it never appears on a
# command line. The signature is appended as the certificate table: the program's sections, its
# payload among them, stay where they are.
set -euo pipefail
exe=$1 pkcs12=$2 password_file=${3:-}
signed="$exe.signing"
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
if [ -n "$password_file" ]; then
  osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -in "$exe" -out "$signed" >/dev/null
elif [ -n "${INSTALLER_SIGN_PASSWORD+set}" ]; then
  printf '%s' "$INSTALLER_SIGN_PASSWORD" |
    osslsigncode sign -pkcs12 "$pkcs12" -readpass - -h sha256 -in "$exe" -out "$signed" >/dev/null
else
  echo "sign_installer: no password: give a password file or set INSTALLER_SIGN_PASSWORD" >&2
  exit 1
fi
chmod --reference="$exe" "$signed"
mv "$signed" "$exe"
