#pragma once
// The line numbers of a document's item rows: the column Sn holds 1…n in the order the rows
// stand in (the data set is sorted by it), and every row command keeps them so.  No widgets:
// the item grid's commands call these, tests and benchmarks call them directly.
#include <QtCore/QString>

namespace kv {

class DataSet;

class ItemRows {
public:
    explicit ItemRows(DataSet& ds, const QString& snField = QStringLiteral("Sn"));

    // True while rows post only to take their new numbers or their document's key: the row
    // checks do not run for those posts (the rows were checked when they were entered).
    bool internalPost() const { return internal_ > 0; }
    // Marks the posts of its lifetime as such.
    class Internal {
    public:
        explicit Internal(ItemRows& rows) : rows_(rows) { ++rows_.internal_; }
        ~Internal() { --rows_.internal_; }
        Internal(const Internal&) = delete;
        Internal& operator=(const Internal&) = delete;

    private:
        ItemRows& rows_;
    };

    // RenumberItems: from the last row back to the current one, each row's number becomes its
    // position plus `offset` (1 to make room for a row before the current one, else 0).
    void renumber(int offset);
    // A new row before the current one, numbered as the current row was; the current row and
    // those after it move one number on.  An empty data set simply gets its first row.  The
    // caller has posted a pending row and checked the row limit.
    void insertBeforeCurrent();
    // The current row goes: a row being inserted is cancelled, a stored one deleted, and the
    // rows from its place on are numbered to their positions.
    void deleteCurrent();
    // After a cancelled insert: the rows from the current one on are numbered to their
    // positions again when the current row's number no longer matches its place.
    void afterCancelledInsert();
    // The current row changes places with the one above or below, the row keeping the
    // cursor.  Nothing happens on the first row (up) or the last (down).  The caller has posted
    // a pending row.
    void moveUp() { move(-1); }
    void moveDown() { move(1); }

private:
    void move(int step);
    int snField() const;

    DataSet& ds_;
    QString sn_;
    int internal_ = 0;
};

} // namespace kv
