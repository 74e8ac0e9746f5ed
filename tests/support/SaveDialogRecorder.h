// Save dialogs answered by the test in place of the user while the object lives.
#pragma once

#include "qtplatform/Dialogs.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lf::test {

// Keeps every save dialog it is shown and answers it with the next of Files; once none
// is left, the dialog is cancelled.
class TSaveDialogRecorder {
public:
    TSaveDialogRecorder()
        : FOld(SetSaveDialogHandler([this](TSaveDialog& D) {
            Dialogs.push_back(D);
            if (Files.empty())
                return false;
            D.FileName = Files.front();
            Files.pop_front();
            return true;
        }))
    {
    }
    ~TSaveDialogRecorder() { SetSaveDialogHandler(std::move(FOld)); }
    TSaveDialogRecorder(const TSaveDialogRecorder&) = delete;
    TSaveDialogRecorder& operator=(const TSaveDialogRecorder&) = delete;

    std::deque<std::string> Files;
    std::vector<TSaveDialog> Dialogs;

private:
    TSaveDialogHandler FOld;
};

} // namespace lf::test
