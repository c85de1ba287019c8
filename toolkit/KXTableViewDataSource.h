#pragma once

class KXTableView;
class KXTableViewCell;

// Supplies the rows of a KXTableView; the table does not own it.
class KXTableViewDataSource {
public:
    virtual ~KXTableViewDataSource() = default;

    virtual int numberOfRows(KXTableView* table) const = 0;
    virtual double heightForRow(KXTableView* table, int row) const = 0;
    // Expected to try table->dequeueReusableCell first and make a parentless cell when that gives null.
    // May return null, which leaves the row empty for now.
    virtual KXTableViewCell* cellForRow(KXTableView* table, int row) = 0;
};
