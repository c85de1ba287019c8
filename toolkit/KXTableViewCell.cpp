/*
 * Creates a row cell and resets its row on recycling.
 */
#include "KXTableViewCell.h"

KXTableViewCell::KXTableViewCell(const QString& reuseIdentifier, KXView* parent)
    : KXView(parent)
    , identifier(reuseIdentifier) {}

void KXTableViewCell::prepareForReuse() {
    row = -1;
}
