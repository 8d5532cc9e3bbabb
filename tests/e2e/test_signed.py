"""The installer signed with Authenticode by tools/sign_installer.sh, the step the build runs when
INSTALLER_SIGN_PKCS12 is set: a throwaway CA and code-signing certificate, a signature that
verifies against that CA and no other, the version record and icon unchanged, and a whole
installation from the signed file (its payload is still found behind the certificate table)."""
import os
import shutil
import subprocess
import sys
import unittest

import common
import harness
from installer_driver import COMPANY_FOLDER, NOTICE_TITLE, QUESTION_TITLE, PRODUCT, Installer, check_installed

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "inspect"))
from pe import RT_GROUP_ICON, RT_ICON, PeFile  # noqa: E402

SIGN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "sign_installer.sh")
CERTIFICATE_TABLE = 4  # data directory index


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=120)


def make_certificates(folder, name):
    """A CA named `name` and a code-signing certificate it issued, as name-ca.pem and
    name.p12 (password in name-password.txt)."""
    ca, signer = f"{name}-ca", f"{name}-signer"
    with open(os.path.join(folder, f"{name}-password.txt"), "w") as f:
        f.write(f"{name} {os.getpid()} pass phrase")
    with open(os.path.join(folder, "code-signing.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{ca}.key", "-out", f"{ca}.pem",
            "-days", "2", "-subj", f"/CN={name} throwaway CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{signer}.key", "-out", f"{signer}.csr",
            "-subj", f"/CN={name} throwaway signer", cwd=folder)
    openssl("x509", "-req", "-in", f"{signer}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
            "-CAcreateserial", "-out", f"{signer}.pem", "-days", "2", "-extfile", "code-signing.cnf", cwd=folder)
    openssl("pkcs12", "-export", "-in", f"{signer}.pem", "-inkey", f"{signer}.key", "-certfile", f"{ca}.pem",
            "-out", f"{name}.p12", "-passout", f"file:{name}-password.txt", cwd=folder)


def verify(exe, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", exe], capture_output=True,
                          text=True, timeout=120)


class SignedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = harness.fresh_folder(os.path.join(os.path.abspath(common.WORK), "pki"))
        make_certificates(cls.pki, "ours")
        make_certificates(cls.pki, "other")
        cls.signed = os.path.join(cls.pki, "installer.exe")
        shutil.copy2(common.EXE, cls.signed)
        subprocess.run([SIGN, cls.signed, os.path.join(cls.pki, "ours.p12"),
                        os.path.join(cls.pki, "ours-password.txt")], check=True, timeout=120)

    def test_signature_verifies_against_its_ca_only(self):
        self.assertEqual(verify(self.signed, os.path.join(self.pki, "ours-ca.pem")).returncode, 0)
        self.assertNotEqual(verify(self.signed, os.path.join(self.pki, "other-ca.pem")).returncode, 0)
        self.assertNotEqual(verify(common.EXE, os.path.join(self.pki, "ours-ca.pem")).returncode, 0,
                            "the unsigned build verifies")

    def test_password_from_the_environment(self):
        exe = os.path.join(self.pki, "by-environment.exe")
        shutil.copy2(common.EXE, exe)
        with open(os.path.join(self.pki, "ours-password.txt")) as f:
            env = dict(os.environ, INSTALLER_SIGN_PASSWORD=f.read())
        subprocess.run([SIGN, exe, os.path.join(self.pki, "ours.p12")], env=env, check=True, timeout=120)
        self.assertEqual(verify(exe, os.path.join(self.pki, "ours-ca.pem")).returncode, 0)

    def test_only_the_certificate_table_is_added(self):
        unsigned, signed = PeFile(common.EXE), PeFile(self.signed)
        self.assertEqual(unsigned.directories[CERTIFICATE_TABLE], (0, 0))
        table_at, table_size = signed.directories[CERTIFICATE_TABLE]
        self.assertEqual(table_at + table_size, len(signed.data), "the certificate table ends the file")
        self.assertEqual(signed.version_info(), unsigned.version_info())
        for kind in (RT_ICON, RT_GROUP_ICON):
            self.assertEqual(signed.resources_of_type(kind), unsigned.resources_of_type(kind))
        self.assertEqual(signed.sections, unsigned.sections)

    def test_whole_installation_from_the_signed_file(self):
        session = harness.Session(os.path.join(common.WORK, "install"))
        self.addCleanup(session.close)
        d_drive = harness.fresh_folder(os.path.join(session.work, "d-drive"))
        session.map_drive("d", d_drive)
        installer = Installer(session, harness.copy_exe(self.signed, session.drive_c("setup"))).start()
        self.addCleanup(installer.stop)
        installer.click_install()
        installer.answer(NOTICE_TITLE)
        installer.answer(QUESTION_TITLE, key="n")
        self.assertEqual(installer.program.wait(60), 0)
        check_installed(self, os.path.join(d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)


if __name__ == "__main__":
    common.main()
