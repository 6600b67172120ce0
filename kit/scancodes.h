// PC/AT set-1 make codes, the codes of the kit's key table (keyDown,
// keyPressed, keyName) and of the scripts' key events. The grey arrows and
// edit keys give the codes of their keypad twins.
#pragma once

namespace kit::scan {

// The numbers are fixed by the keyboard standard, so the gaps between them must stay. No constant
// here is 0.
inline constexpr int kEsc = 1;
// For digits 1 to 9 the code is the digit plus 1, so 7 gives 8. Zero breaks the rule: it sits
// after 9 on the keyboard and has code 11, not 1.
inline constexpr int kDigit1 = 2;
inline constexpr int kDigit2 = 3;
inline constexpr int kDigit3 = 4;
inline constexpr int kDigit4 = 5;
inline constexpr int kDigit5 = 6;
inline constexpr int kDigit6 = 7;
inline constexpr int kDigit7 = 8;
inline constexpr int kDigit8 = 9;
inline constexpr int kDigit9 = 10;
inline constexpr int kDigit0 = 11;
inline constexpr int kBackspace = 14;
inline constexpr int kTab = 15;
// Letters are numbered by their place in the keyboard rows, not by the alphabet: 16 to 25 here, 30
// to 38 from A, 44 to 50 from Z. Arithmetic such as kA + 1 gives S, not B.
inline constexpr int kQ = 16;
inline constexpr int kW = 17;
inline constexpr int kE = 18;
inline constexpr int kR = 19;
inline constexpr int kT = 20;
inline constexpr int kY = 21;
inline constexpr int kU = 22;
inline constexpr int kI = 23;
inline constexpr int kO = 24;
inline constexpr int kP = 25;
inline constexpr int kEnter = 28;
// Set 1 tells the right Ctrl from the left only by an E0 prefix, which this plain code does not
// carry; the same goes for Alt. The two Shifts have codes of their own.
inline constexpr int kCtrl = 29;
inline constexpr int kA = 30;
inline constexpr int kS = 31;
inline constexpr int kD = 32;
inline constexpr int kF = 33;
inline constexpr int kG = 34;
inline constexpr int kH = 35;
inline constexpr int kJ = 36;
inline constexpr int kK = 37;
inline constexpr int kL = 38;
inline constexpr int kLeftShift = 42;
inline constexpr int kZ = 44;
inline constexpr int kX = 45;
inline constexpr int kC = 46;
inline constexpr int kV = 47;
inline constexpr int kB = 48;
inline constexpr int kN = 49;
inline constexpr int kM = 50;
inline constexpr int kSlash = 53;  // ? with Shift
inline constexpr int kRightShift = 54;
inline constexpr int kKeypadStar = 55;  // also Print Screen
inline constexpr int kAlt = 56;
inline constexpr int kSpace = 57;
inline constexpr int kCapsLock = 58;
// kF1 + n - 1 holds only up to F10, which is 68; F11 and F12 are 87 and 88.
inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kF5 = 63;
inline constexpr int kF6 = 64;
inline constexpr int kF7 = 65;
inline constexpr int kF8 = 66;
inline constexpr int kF9 = 67;
inline constexpr int kF10 = 68;
// 71 to 83 follow the keypad from 7 to the decimal point, row by row. The skipped 74, 76 and 78
// are its minus, 5 and plus.
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kF11 = 87;
inline constexpr int kF12 = 88;

}  // namespace kit::scan
