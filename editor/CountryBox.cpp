/*
 * Adds the country names in codes.txt to a combo box and returns the text it held before, with any
 * error.
 */
#include "CountryBox.h"

#include "AddressLookup.h"
#include "Platform.h"

#include <QComboBox>

namespace oskelo {

CountryBoxFill fillCountryBox(QComboBox *box)
{
    const CountryListResult list = readCountryNames(shippedFile(QStringLiteral("codes.txt")));
    // The text is read before addItems, which can change it.
    CountryBoxFill fill{box->currentText(), list.error};
    box->addItems(list.names);
    box->setCurrentIndex(box->findText(fill.text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    return fill;
}

} // namespace oskelo
