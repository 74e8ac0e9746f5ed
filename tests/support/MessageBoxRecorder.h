// Message boxes answered by the test in place of the user while the object lives.
#pragma once

#include "qtplatform/Dialogs.h"

#include <deque>
#include <utility>
#include <vector>

namespace lf::test {

// Keeps every box it is shown and answers it with the next of Answers; once none is
// left, with the box's default button, or with what Esc answers when so made.
class TMessageBoxRecorder {
public:
    enum class TUnscripted { DefaultButton, Escape };

    explicit TMessageBoxRecorder(TUnscripted Unscripted = TUnscripted::DefaultButton)
        : FOld(SetMessageBoxHandler([this, Unscripted](const TMessageBox& Box) {
            Boxes.push_back(Box);
            if (Answers.empty())
                return Unscripted == TUnscripted::Escape ? Box.EscapeResult : Box.DefaultResult;
            const int Answer = Answers.front();
            Answers.pop_front();
            return Answer;
        }))
    {
    }
    ~TMessageBoxRecorder() { SetMessageBoxHandler(std::move(FOld)); }
    TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
    TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

    std::vector<TMessageBox> Boxes;
    std::deque<int> Answers;

private:
    TMessageBoxHandler FOld;
};

} // namespace lf::test
