#pragma once
// What a click on each part of a profile does, the same in the address
// book's profile window and in the viewer: the rows of both windows'
// clicks_data() and the place each row clicks.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Columns: element, the objectName of a part of the profile, or
// "background" for a spot no part covers; withPicture, whether the contact
// has a picture; closes, whether a left click closes the window; sounds,
// what plays after the window's own cue.
inline void addProfileClickRows()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("sounds");

    QTest::newRow("title") << "Label1" << false << true << QStringList();
    QTest::newRow("Address") << "Label2" << false << false << QStringList();
    QTest::newRow("Phone") << "Label3" << false << false << QStringList();
    QTest::newRow("Email") << "Label4" << false << true << QStringList();
    QTest::newRow("No Image on Record") << "Label5" << false << false << QStringList();
    QTest::newRow("Other Info") << "Label6" << false << true << QStringList();
    QTest::newRow("other information") << "Label7" << false << true << QStringList();
    QTest::newRow("address box") << "Label8" << false << true << QStringList();
    QTest::newRow("phone box") << "Label9" << false << true << QStringList();
    QTest::newRow("e-mail box") << "Label10" << false << true << QStringList();
    QTest::newRow("background") << "background" << false << true << QStringList();
    QTest::newRow("picture") << "Image1" << true << false << QStringList({"/sounds/ann.wav"});
}

// Where a click on `element` of the profile `view` lands: the widget to
// send it to and the point in it, the middle of the part, or a spot of the
// background. No widget when the part is missing or hidden, or when
// another part covers that point.
struct ProfileClickTarget
{
    QWidget *widget = nullptr;
    QPoint at;
};

inline ProfileClickTarget profileClickTarget(QWidget *view, const QString &element)
{
    if (element == QLatin1String("background")) {
        const QPoint at(20, 260);
        return {view->childAt(at) ? nullptr : view, at};
    }
    auto *part = view->findChild<QWidget *>(element);
    if (!part || !part->isVisible())
        return {};
    const QPoint at = part->rect().center();
    return {view->childAt(part->mapTo(view, at)) == part ? part : nullptr, at};
}
