#pragma once
// Sets the progress windows' least time between redraws for one scope (0: every step is
// drawn and lets events run, so that a click on Stop is heard at once).

#include "app/ProgressDialog.h"

struct RedrawInterval {
    explicit RedrawInterval(int ms) { ProgressDialog::RedrawIntervalMs = ms; }
    ~RedrawInterval() { ProgressDialog::RedrawIntervalMs = 50; }
    RedrawInterval(const RedrawInterval&) = delete;
    RedrawInterval& operator=(const RedrawInterval&) = delete;
};
