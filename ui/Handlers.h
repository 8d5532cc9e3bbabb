#pragma once
#include "platform/WindowDescription.h"

namespace ui {

// The installer's handlers: the ids its window's bindings give the toolkit, which the
// installer's EventSink dispatches on.
struct Handler {
    enum : platform::HandlerId {
        WindowCreated,
        ChooseInstallLocation,
        OnInstallClicked,
        OnExtractProgress,
        OnCloseCrossReleased,
        OnExitButtonClicked,
        OnBackgroundPressed,
    };
};

}  // namespace ui
