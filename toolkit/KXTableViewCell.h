#pragma once

#include "KXView.h"

#include <QString>

// One row's view in a KXTableView; recycled through the table's pool under its reuse identifier.
class KXTableViewCell : public KXView {
    Q_OBJECT

public:
    explicit KXTableViewCell(const QString& reuseIdentifier, KXView* parent = nullptr);

    const QString& reuseIdentifier() const { return identifier; }

    // Clears what the cell showed before it goes back to the pool; subclasses extend it and call the base.
    virtual void prepareForReuse();

    // The row shown, -1 while the cell is not in use.
    int row = -1;

private:
    QString identifier;
};
