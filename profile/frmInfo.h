#pragma once
// The address book's profile window: the profile of Records(CurrentRecord),
// opened by ShowProfile (ProfileCommands.h). There is at most one; it is
// created on first use, refilled in place while open, and discarded when it
// closes.

#include "profile/ProfileView.h"

#include <QWidget>

namespace oskelo {

class ContactRecord;

class frmInfo : public QWidget
{
    Q_OBJECT
public:
    explicit frmInfo(QWidget *parent = nullptr);

    ProfileView *view() const { return view_; }

    // Steps 1 to 4 of ShowProfile for `record`: the picture or the "No Image
    // on Record" notice, the caption and the texts.
    void fill(const ContactRecord &record);

    // The open profile window, or nullptr when none is open.
    static frmInfo *openWindow();

private:
    void playContactSound();
    ProfileView *view_;
};

} // namespace oskelo
