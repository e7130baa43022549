#include "widgets/PasswordCharacter.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace oskelo {
namespace {

class MaskStyle final : public QProxyStyle
{
public:
    explicit MaskStyle(QChar mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return mask_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar mask_;
};

} // namespace

void setPasswordCharacter(QLineEdit *box, QChar mask)
{
    auto *style = new MaskStyle(mask);
    style->setParent(box);
    box->setStyle(style);
    box->setEchoMode(QLineEdit::Password);
}

} // namespace oskelo
