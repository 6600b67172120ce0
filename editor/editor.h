// MAPFORGE, the level editor: start-up, the canvas and its tool panel, level
// save and load, the world compiler and the small dialogs they share.
//
// Every piece works on the EditorState it is handed and on the kit, and
// nothing else, so it can be driven with synthetic mouse and keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_state.h"
#include "worlddata/placement.h"

namespace editor {

// A name a text entry lists, with a note beside it.
struct Choice {
    std::string name;
    std::string note;  // a level's title, a world's number of areas
};

// ---------------------------------------------------------------- start-up (editor_shell.cpp)

// The whole program after the backend is chosen: the text-mode checks, the
// loading screen, the welcome box, the empty canvas and the editing loop.
// Returns the exit status: 0 after QUIT, 1 when a start-up check failed.
int runEditor(EditorState& state);

// Loading screen: palette, sprite sheet and the twelve pictures.
void loadEditorAssets(EditorState& state);
// The welcome box; returns when it has been clicked.
void showWelcomeBox(const EditorState& state);
// An empty white canvas on layer 1, shown, with the drawing pointer range.
void prepareCanvas(EditorState& state);

// A failed kit call after graphics mode is on: the kit's error text (with
// the file name when there is one) in red at the top left, then usually a
// wait of 100 retraces.
void showKitError(std::string_view fileName = {}, bool wait = true);
// Loads a font, reporting a failure with showKitError.
void loadFontOrReport(const std::string& fileName, bool wait = true);

// A message of the editor's own in red at the top left of the screen, shown
// for 100 retraces.
void showMessage(const EditorState& state, std::string_view text);

// ---------------------------------------------------------------- canvas (canvas.cpp)

// Runs the editing loop until QUIT is confirmed in the tool panel.
void runEditingLoop(EditorState& state);
// One click on the canvas at the pointer, with the current tool.
void clickCanvas(EditorState& state);
// Redraws the status strip on layer 1 and shows layer 1.
void drawStatusStrip(const EditorState& state);
// The object kind a tool places (Walls for the tank tools, which place none).
ObjectKind kindOfTool(EditorTool tool);
bool toolPlacesObjects(EditorTool tool);
// The drawing pointer range for the current tool.
void setDrawingRange(const EditorState& state);
// Empties the canvas: no objects, no tanks, a white layer 1.
void clearCanvas(EditorState& state);
// Draws layer 1 afresh from the object lists, in the order the game draws
// them (Trees, Walls, Houses, Water, tank 1, tank 2), with the grid on top
// when it is shown. The status strip is drawn by drawStatusStrip.
void redrawCanvas(const EditorState& state);
// Layer 1 on the screen, the selection's frames and the grid over it.
void presentCanvas(const EditorState& state);
// Layer 1 drawn afresh from the object lists and shown.
void showCanvas(const EditorState& state);

// Where a picture put or moved to (x, y) lies: inside 0..rightEdge and
// 0..160, on the grid when snapping is on.
worlddata::Position placedAt(const EditorState& state, int x, int y, int rightEdge);

// One picture on the canvas: a tank (player 0 or 1) or an object of a kind
// at its index in the object table.
struct Picture {
    bool found = false;
    bool tank = false;
    int player = 0;
    ObjectKind kind = ObjectKind::Walls;
    int index = 0;
};
struct PictureBox {
    int x, y, width, height;
};
PictureBox boxOf(const EditorState& state, const Picture& picture);
// The pictures in the order the canvas draws them: as they were put, or with
// V in the game's order (kind after kind in file order, then the tanks).
std::vector<Picture> drawingOrder(const EditorState& state);
uint32_t orderOf(const EditorState& state, const Picture& picture);
// A tank whose picture the canvas shows.
bool tankDrawn(const EditorState& state, int player);
// The picture counts as put now, over everything put before.
void stampObject(EditorState& state, ObjectKind kind, int index);
void stampTank(EditorState& state, int player);
// A level read from a file: its pictures count as put in file order.
void stampInFileOrder(EditorState& state);
// Takes an object out of its table, the later ones moving up.
void removeObject(EditorState& state, ObjectKind kind, int index);
// The kind as the status strip names it ("BRICKS", "GAS PLANTS", ...).
std::string_view kindName(ObjectKind kind);
// When the game will draw another picture over this one (water over a
// tree), the status strip says so and the canvas marks it. True then.
bool noteIfCoveredInGame(EditorState& state, ObjectKind kind, int index);
CanvasSnapshot snapshotOf(const EditorState& state);

// ---------------------------------------------------------------- fill and selection (selection.cpp)

// Ctrl and a drag: a row or block of the current picture, each at its own
// size, from where the button went down to where it came up, up to 50 of
// the kind. One undo step.
void fillWithDrag(EditorState& state);
// Shift and a drag on empty canvas: the pictures the frame touches are
// selected.
void selectWithBand(EditorState& state);
bool isSelected(const EditorState& state, const Picture& picture);
// Shift and a drag on a selected picture: the whole selection follows.
void moveSelection(EditorState& state);
// Delete with a selection; Ctrl+C; Ctrl+V at the pointer (the pasted
// pictures are selected then). Each change is one undo step.
bool deleteSelection(EditorState& state);
void copySelection(EditorState& state);
void pasteClipboard(EditorState& state);

// ---------------------------------------------------------------- window title and key help (key_help.cpp)

// The window's title: the level's file, "*" while there are unsaved changes,
// the current tool. Given to the window only when it changes.
std::string windowTitleFor(const EditorState& state);
void updateWindowTitle(EditorState& state);
// F1 or ?: the editor's keys over the canvas until any key or click.
void showKeyHelp(EditorState& state);

// Keeps the area as it stands for undo; called before every change.
void rememberCanvas(EditorState& state);
// The canvas holds a change not yet saved (and not yet autosaved).
void markChanged(EditorState& state);
// A short note in the status strip, shown for `retraces`.
void showStatusNote(EditorState& state, std::string_view text, int retraces = 210);
// Undo and redo of one step; false when there is none.
bool undoStep(EditorState& state);
bool redoStep(EditorState& state);

// The window's close button while the editor runs: the editing loop asks
// about unsaved changes instead of ending at once. SIGTERM and SIGINT end the
// editor at once, the unsaved work written to the autosave first.
void installCloseHandler(EditorState& state);
bool closeRequested();
void clearCloseRequest();
// Before ending: "SAVE CHANGES?" when the level is unsaved. True when the
// editor may end (saved, or NO); false to stay (Esc, or the save did not happen).
bool confirmUnsavedQuit(EditorState& state);

// ---------------------------------------------------------------- level checks (canvas.cpp)

// What the game would play differently from what the canvas shows, the most
// pressing first (missing tanks, tanks on each other, on water, in a wall,
// pictures beyond the playfield).
std::vector<worlddata::PlacementProblem> placementProblems(const EditorState& state);
// Names the problem in the status strip and marks what it concerns on the
// canvas for a while.
void showProblem(EditorState& state, const worlddata::PlacementProblem& problem);

// ---------------------------------------------------------------- autosave and test-play (work_safety.cpp)

// LEVELS/.AUTOSAVE-<pid>.LEV, written 60 seconds after the first change it
// does not hold. The name is one no text entry can type and no list shows.
std::string autosavePath();
void autosaveIfDue(EditorState& state);
// At a normal end: the autosave goes when it is still the file this editor wrote.
void removeAutosave(EditorState& state);
// The work is in a level file: the autosave and a recovered one go.
void workSaved(EditorState& state);
// After the welcome box: offers a level left by an editor that did not end
// normally. Esc keeps it for the next start; NO asks again before deleting it.
void offerAutosave(EditorState& state);
// Test worlds left by editors killed during F5.
void removeStalePlayWorlds();
// F5: plays the canvas as a one-area world in the game and comes back.
void testPlay(EditorState& state);

// ---------------------------------------------------------------- tool panel (tool_panel.cpp)

enum class PanelResult { Drawing, Quit };
// Shows the tool panel and returns when the user goes back to drawing or
// confirmed QUIT.
PanelResult runToolPanel(EditorState& state);

// ---------------------------------------------------------------- levels (level_files.cpp)

// "LEVELS\" + name + ".LEV", matched case-insensitively; for writing, the
// one in the player's folder when the game is installed. "" when the typed
// name is not a plain file name, so it never points outside the folder.
std::string levelPath(const std::string& name, kit::FileUse use = kit::FileUse::Read);
// True when the file exists with something in it. An existing empty file
// counts as missing and is deleted.
bool fileHasContent(const std::string& path);

enum class SaveOutcome { Saved, Declined, Failed, Cancelled };
// Asks about overwriting, asks for the title (offering the level's own) and
// writes the level. Esc at either question is Cancelled.
SaveOutcome saveLevel(EditorState& state, const std::string& name);
// Writes the canvas to the level file at `path` under the title; a failure is
// shown with its reason until dismissed.
SaveOutcome writeLevel(EditorState& state, const std::string& name, const std::string& path,
                       const std::string& title);
// Reads a level onto the canvas layer. False (after saying so) when the file
// does not exist.
bool loadLevel(EditorState& state, const std::string& name, int layer);
bool loadLevelFile(EditorState& state, const std::string& path, int layer);
// The NEW button's flow: offers to save unsaved changes, then empties the
// canvas. False when Esc cancelled it (the canvas is untouched then).
bool newLevel(EditorState& state);
// The SAVE and LOAD buttons: ask for the name, then save or load.
SaveOutcome saveButton(EditorState& state);
// Ctrl+S: saves to the file the level was last saved to or loaded from,
// without a question; the first time it is the SAVE button's flow.
SaveOutcome saveCurrent(EditorState& state);
// A write failure as the author reads it: "DISK FULL", "FOLDER IS READ-ONLY",
// "NO PERMISSION", ... from the system's error text.
std::string writeFailureText(std::string_view error);
enum class LoadOutcome { Loaded, Missing, Cancelled };
LoadOutcome loadButton(EditorState& state);
// The names (without ".LEV") of the levels in LEVELS, and of the worlds
// (without ".WLD") in the current folder, that a text entry can name; sorted.
std::vector<std::string> levelNames();
std::vector<std::string> worldNames();
// The same with each level's title and each world's number of areas.
std::vector<Choice> levelChoices();
std::vector<Choice> worldChoices();

// ---------------------------------------------------------------- worlds (world_compiler.cpp)

// The MAKE button: asks for the number of areas, the world's name and a
// level for each area, and writes the world file. False when Esc cancelled it.
bool compileWorld(EditorState& state);
// The number of areas from what was typed: the number it begins with, 1..99.
int areaCountFromText(std::string_view text);

// ---------------------------------------------------------------- dialogs (dialogs.cpp)

// A bevelled button 8 x (characters) + 16 wide and 16 high at (x, y).
// Leaves F6x6A.FNT as the current font.
void drawButton(int x, int y, std::string_view text, int layer);
enum class Answer { Cancel = 0, Yes = 1, No = 2 };
// A YES/NO question in the box (x1, y1)-(x2, y2), in the current font; Esc
// (or the window's close button) answers Cancel.
Answer askYesNo(const EditorState& state, std::string_view text, int x1, int y1, int x2, int y2);
// A message that stays until it is dismissed (OK, Enter, Esc or the
// window's close button): a headline and a reason below it.
void showNotice(const EditorState& state, std::string_view headline, std::string_view reason);
// The quit box: true on YES (or the window's close button), false on NO!.
bool askQuit(const EditorState& state);
// Keyboard entry of 1 to maxLength characters (A-Z, 0-9, blank), starting
// with `initial`. Every key pressed since the entry opened is taken in order.
// Esc (or the window's close button) cancels: the result is then "", which
// an answer never is. With `choices`, the names are listed below the field
// with their notes and a scroll bar when they do not all fit (the arrow keys,
// PgUp, PgDn, Home, End and the wheel scroll them) and a click on one answers
// with it.
std::string enterText(const EditorState& state, std::string_view prompt, int maxLength,
                      std::string_view initial = {},
                      const std::vector<Choice>* choices = nullptr);

// The character a scan code types in a text entry, 0 for none; the order of
// the table is the order the keys are tested in.
struct TextKey {
    int scanCode;
    char character;  // '\r' Enter, '\b' Backspace
};
const std::array<TextKey, 39>& textKeyTable();

// A palette index for a 6-bit triple, looked up in the editor's palette store.
inline uint8_t colourOf(const EditorState& state, int r, int g, int b) {
    return kit::nearestPaletteColour(state.paletteBuffer, r, g, b);
}

}  // namespace editor
