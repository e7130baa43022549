#pragma once
// The country list of the record editor and of the setup dialog: both offer
// the names of the shipped codes.txt in an editable box whose text is what
// is stored.

#include <QString>

class QComboBox;

namespace oskelo {

struct CountryBoxFill
{
    QString text;  // the box's text before the names were added
    QString error; // empty when the whole file was read
};

// Adds the names of the shipped codes.txt to `box` (those read before a
// failure, when the file is missing or breaks off) and selects the entry
// that is exactly the box's text, or none. Filling the list must not change
// the box's text: the caller puts `text` back, each box in its own way.
CountryBoxFill fillCountryBox(QComboBox *box);

} // namespace oskelo
