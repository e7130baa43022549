/*
 * Offers the shipped country names in a combo box.
 */
#include "widgets/CountryBox.h"

#include "core/AddressLookup.h"
#include "core/Platform.h"

#include <QComboBox>

namespace oskelo {

CountryBoxFill fillCountryBox(QComboBox *box)
{
    const CountryListResult list = readCountryNames(shippedFile(QStringLiteral("codes.txt")));
    // Saved before addItems, since filling an empty box selects its first entry and overwrites the
    // text.
    CountryBoxFill fill{box->currentText(), list.error};
    box->addItems(list.names);
    box->setCurrentIndex(box->findText(fill.text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    return fill;
}

} // namespace oskelo
