#include "app/keys_question_watch.h"

#include <utility>

namespace tippomat {

KeysQuestionWatch::KeysQuestionWatch(KeyInjector& keys, StopKeyRule& rule)
    : keys_(keys), rule_(rule) {
    keys_.onAnswer = [this](std::u16string problem) {
        // Closed before the answer is handled, so that nothing in its
        // handler (a message box waiting for the user) sees it open; the
        // key follows once the cycle has started or stopped.
        rule_.questionAnswered();
        if (onAnswer) {
            onAnswer(std::move(problem));
        }
        rule_.follow();
    };
}

KeysQuestionWatch::~KeysQuestionWatch() { keys_.onAnswer = nullptr; }

KeyInjector::Opening KeysQuestionWatch::open() {
    Opening opening = keys_.open();
    if (opening.state == Opening::State::Asking) {
        rule_.questionOpened();
    }
    return opening;
}

void KeysQuestionWatch::withdraw() {
    keys_.withdraw();
    rule_.questionWithdrawn();
}

}  // namespace tippomat
