#pragma once
// The viewer program: shows the profile of one contact read from a profile
// file named on its command line, in a window that looks and behaves like
// the address book's profile window. It reads no settings and writes nothing.

#include "core/ContactRecord.h"
#include "profile/ProfileView.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace oskelo {

class frmViewer : public QWidget
{
    Q_OBJECT
public:
    explicit frmViewer(QWidget *parent = nullptr);

    // The contact read from the file: the viewer's only state. Empty until
    // ReadProfileFile fills it.
    ContactRecord ViewerRecord;

    // Reads the first record of the file at `path` into ViewerRecord. On
    // success sets the window caption to the contact's name and returns true.
    // On a failure shows " N - description" in a message box, keeps the
    // fields read up to the failure, leaves the caption empty and returns
    // false.
    bool ReadProfileFile(const QString &path);
    // Fills the window from ViewerRecord and plays "freeman.wav", always.
    void ShowViewerProfile();

    ProfileView *view() const { return view_; }

private:
    void playContactSound();
    ProfileView *view_;
};

// The usage message shown when the viewer is started without a file.
QString viewerUsageText();

// The whole argument text: the arguments after the program's name, joined by
// single blanks, otherwise unchanged (quotation marks stay).
QString viewerArgumentText(int argc, const char *const *argv);

struct ViewerStart
{
    std::unique_ptr<frmViewer> window; // null when there was no argument
    bool readOk = false;
};

// The viewer's start: without an argument the usage message and no window;
// otherwise the program directory made current, the window shown with
// "Please Wait..." and painted, the file read and the profile shown.
ViewerStart StartViewer(const QString &argumentText);

} // namespace oskelo
