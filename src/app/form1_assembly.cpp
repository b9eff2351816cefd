/*
 * Builds Form1 on the desktop's parts with two wrappers in between: StopKeyRule stands in for
 * Timer1 and KeysQuestionWatch for the keystroke path, so F6 follows every start and stop. Members
 * are built in declaration order, so the rule and the watch exist before form_ is given references
 * to them.
 */
#include "app/form1_assembly.h"

#include <string>

#include "app/form1_wiring.h"

namespace tippomat {

Form1Assembly::Form1Assembly(const DesktopParts& parts) : Form1Assembly(parts, timeOfDay_) {}

Form1Assembly::Form1Assembly(const DesktopParts& parts, RandomSource& random)
    : parts_(parts),
      stopKeyRule_(parts.Timer1, parts.Command2, parts.stopKey,
                   [this] { deliver(form_, ControlId::Command2, Notification::Click); }),
      keysWatch_(parts.keys, stopKeyRule_),
      form_(Form1Parts{
          .Text1 = parts.Text1,
          .Text2 = parts.Text2,
          .Label1 = parts.Label1,
          .Command2 = parts.Command2,
          .Timer1 = stopKeyRule_,
          .releaseTimer = parts.releaseTimer,
          .keys = keysWatch_,
          .messages = parts.messages,
          .random = random,
          .decimalSeparator = parts.decimalSeparator,
      }) {
    // Set in the body, once form_ exists, because the watch passes each answer on to it.
    keysWatch_.onAnswer = [this](std::u16string problem) { form_.keysAnswered(problem); };
}

Form1Assembly::~Form1Assembly() = default;

void Form1Assembly::keysLost(std::u16string_view why) {
    if (stopKeyRule_.enabled()) {
        form_.stopCycle(why);
    }
}

void Form1Assembly::suspending() {
    // An open desktop question counts as running too: the Command2 click withdraws it as "Stopp"
    // does.
    if (stopKeyRule_.enabled() || form_.asking()) {
        deliver(form_, ControlId::Command2, Notification::Click);
    }
    parts_.keys.flush();
}

void Form1Assembly::closing() {
    form_.windowClosing();
    parts_.stopKey.giveBack();
}

void Form1Assembly::sessionEnding() {
    form_.sessionEnding();
    parts_.stopKey.giveBack();
}

}  // namespace tippomat
