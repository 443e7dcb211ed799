#pragma once
// Main-form handlers that several programs share.
#include "runtime/program.h"

#include <QDateTime>
#include <QFont>
#include <QIdentityProxyModel>
#include <QPoint>
#include <QString>
#include <QVariant>

class QListWidget;
class QMenu;
class QPainter;
class QWidget;

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::forms {

// [Main] Bounds: the form's rectangle (left;top;right;bottom, right and bottom
// one past the last pixel): left and top place the window's frame, where a
// window manager draws its title bar; the width and height are the client
// area's. Reading applies it with the form's current bounds
// as default; a value that does not convert is logged and leaves the form as
// it is.
void ReadBounds(QWidget* form, TMyIniFile& file);
void WriteBounds(const QWidget* form, TMyIniFile& file);
// The same through the program's settings file, for the programs whose table
// row keeps [Main] Bounds (nothing for the others). A file that cannot be
// read or written is logged; the form stays as it is.
void LoadMainBounds(QWidget* form, TProgram program);
void StoreMainBounds(const QWidget* form, TProgram program);

// StatusBar1DblClick: asks "Завершить работу?" (Yes, Cancel) and closes the
// main form on Yes.
void AskToClose(QWidget* form);

// Window drag from a panel or status bar on the left button: the borderless
// window follows the mouse.
void DragWindow(QWidget* form);

// A status bar's mouse on a borderless main window, for its event filter: a
// double click asks to close (AskToClose); a left press followed by a move
// past the platform's drag distance with the button held drags the window,
// so that a press alone leaves the mouse to the program and the second press
// of a double click reaches it under a window manager too. Where no window
// manager moves windows, the window follows the mouse itself.
class TStatusBarCloseOrDrag {
public:
    explicit TStatusBarCloseOrDrag(QWidget* form) : FForm(form) {}
    // True when the event was taken.
    bool Event(QEvent* event);

private:
    QWidget* FForm;
    bool FPressed = false;
    bool FFollowing = false; // moved by this, for want of a window manager
    QPoint FPressedAt;       // on the screen
    QPoint FWindowAt;        // the window's place at the press
};

// miaboutClick / TrayIcon1DblClick of the tray services: the information box
// "Rudivi - " + name, a line feed, "V" + file version and a line feed.
QString AboutText(TProgram program);
void ShowAbout(TProgram program);

// TrayIcon1MouseUp on the right button: brings the main window forward and
// opens its pop-up menu at the mouse position.
void ShowTrayMenu(QWidget* form, QMenu* menu, const QPoint& at);

// Shows the file version where the program table says: the caption gets
// " (v" + version + ")"; for a status panel the text "v" + version is returned
// for the caller's panel. Empty when nothing goes into a panel.
QString ShowVersion(QWidget* form, TProgram program);

// ListMainMeasureItem: the height of an owner-drawn list item, the text before
// its first TAB (preceded by one TAB) measured word-wrapped with tabs
// expanded in the list's font, 24 pixels narrower than the list, plus 8.
int ListItemHeight(const QFont& font, int listWidth, const QString& item);

// lbLogMouseMove / ListMainMouseMove: the list shows the whole text of the
// item under the mouse as its hint (the item's tool-tip data when it has
// one), changing it when the mouse reaches another item and hiding it where
// there is none.
void InstallListHoverHint(QListWidget* list);

// Shows a top-level window modally and returns when it is closed or hidden.
void ShowModally(QWidget& window);

// ScalePPI (the Operator's Scale): value × the form's pixels per inch / 96,
// rounded half to even.
int ScalePPI(int value, int pixelsPerInch);
int ScalePPI(const QWidget* form, int value);

// The status-bar clock of panel 0: "hh:nn:ss, dd.mm.yy".
QString StatusClockText(const QDateTime& now);

// MyGetText: the text a large-object field shows: "NULL" for a null value,
// "BLOB" for raw bytes where the program tells them apart (the Server and
// Report), the value's own text otherwise.
enum class TBlobText { Shown, AsText };
QString MyGetText(const QVariant& value, TBlobText blobs);

// SetFieldText: a view of a data set whose large-object columns (memo texts
// and byte strings, as the caller knows them from the data set's fields) show
// MyGetText.
class TFieldTextModel : public QIdentityProxyModel {
public:
    TFieldTextModel(TBlobText blobs, QList<int> largeObjectColumns, QObject* parent = nullptr)
        : QIdentityProxyModel(parent), FBlobs(blobs), FLargeObjectColumns(std::move(largeObjectColumns))
    {
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    TBlobText FBlobs;
    QList<int> FLargeObjectColumns;
};

// A printout laid on a grid of cells, as PrintCell reads it.
struct TPrintCellText {
    int columnWidth = 1;
    int rowHeight = 1;
    int horzAlign = 0; // 0 left, 1 right, 2 centre
    int vertAlign = 0; // 0 top, 1 bottom, 2 centre
    int fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString text;
    // 0: fontSize in the device's points; otherwise a page drawn in units of
    // its own (a preview page in hundredths of a millimetre) sizes the font
    // as fontSize x this many units.
    double unitsPerPoint = 0;
};

// Draws the text word-wrapped with tabs expanded from cell (leftCol, topRow)
// to the left edge of column rightCol and returns the row at which the next
// text may start (the measured bottom divided by the row height).
int PrintCell(QPainter& painter, const TPrintCellText& cell, int leftCol, int topRow, int rightCol);

} // namespace rudivi::forms
