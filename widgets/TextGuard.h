#pragma once
// Every box whose text ends up in one of the address book's files refuses,
// as it is typed or pasted, a character those files cannot hold: one outside
// Windows-1252 and, in a contact's fields, "¤", which ends a field in the
// address file. A paste that holds one is refused whole, with a short notice
// naming the character; nothing is ever silently altered.

#include <QPlainTextEdit>
#include <QString>

class QLineEdit;

namespace oskelo {

enum class GuardKind {
    FileText,     // any Windows-1252 character
    ContactField, // and not the field-end character "¤"
};

// The first character of `text` that a box of `kind` refuses, as a code
// point (a character outside the 16-bit range counts once), or nothing.
std::optional<char32_t> refusedCharacter(QStringView text, GuardKind kind);

// The notice shown for a refused character.
QString refusalNotice(char32_t c, GuardKind kind);

// Makes a one-line box refuse such characters when typed, pasted or dropped.
// Text set by the program (setText) is not checked.
void guardLineEdit(QLineEdit *box, GuardKind kind);

// A multi-line box that refuses such characters when typed, pasted or
// dropped.
class GuardedPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit GuardedPlainTextEdit(GuardKind kind, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool refuse(QStringView text);
    GuardKind kind_;
};

// A multi-line box's text as typed, with LF line breaks and every other
// character as it stands. (QPlainTextEdit::toPlainText turns a no-break
// space, which the files hold as byte 0xA0, into a blank.)
QString plainBoxText(const QPlainTextEdit *box);

namespace testing {
// The last notice shown by any guarded box (empty when none since the last
// call of clearRefusalNotice).
QString lastRefusalNotice();
void clearRefusalNotice();
} // namespace testing

} // namespace oskelo
