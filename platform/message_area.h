// Where the message window and the small prompts of the utility layer stand on the 25x80
// screen: a frame on rows 15-19, columns 30-72, its text on row 17 (a long text on rows 16
// to 18, columns 31 to 71); operations that cover it save rows 15-20.
#pragma once

namespace platform::message_area {

constexpr int kTop = 15, kBottom = 19, kLeft = 30, kRight = 72;
constexpr int kSavedBottom = 20;  // the row below the frame is saved and restored with it
constexpr int kTextRow = 17;
constexpr int kFirstTextRow = 16, kLastTextRow = 18;
constexpr int kTextLeft = 31, kTextWidth = 41;

}  // namespace platform::message_area
