#include "engine/ItemRows.h"

#include "core/DataSet.h"
#include "core/Errors.h"

namespace kv {

namespace {
// Views of the data set stay quiet while many rows change, and are told once at the end; the
// internal flag marks the posts that only renumber.
class Quiet {
public:
    Quiet(DataSet& ds, int& internal) : ds_(ds), internal_(internal)
    {
        ds_.disableControls();
        ++internal_;
    }
    ~Quiet()
    {
        --internal_;
        ds_.enableControls();
    }

private:
    DataSet& ds_;
    int& internal_;
};
} // namespace

ItemRows::ItemRows(DataSet& ds, const QString& snField) : ds_(ds), sn_(snField) {}

int ItemRows::snField() const
{
    const int f = ds_.findField(sn_);
    if (f < 0)
        throw SysError(QStringLiteral("从表数据集没有行号字段") + sn_, 1);
    return f;
}

void ItemRows::renumber(int offset)
{
    const int sn = snField();
    if (ds_.editing())
        ds_.post();
    const int current = ds_.row();
    if (current < 0)
        return;
    Quiet quiet(ds_, internal_);
    const int bookmark = ds_.bookmark();
    // From the last row back, so a number is never taken while its row still holds it.
    for (int p = ds_.recordCount() - 1; p >= current; --p) {
        const int wanted = p + 1 + offset;
        if (ds_.rowValue(p, sn).toInt() == wanted && !ds_.rowValue(p, sn).isNull())
            continue;
        ds_.moveTo(p);
        ds_.setValue(sn, wanted);
        ds_.post();
    }
    ds_.gotoBookmark(bookmark);
}

void ItemRows::insertBeforeCurrent()
{
    const int sn = snField();
    if (ds_.editing())
        ds_.post();
    if (ds_.isEmpty()) {
        ds_.insert();
        return;
    }
    // The new row takes the current row's place and number (in a dense numbering, its
    // position).
    const int number = ds_.row() + 1;
    renumber(1);
    ds_.insert();
    ds_.setValue(sn, number);
}

void ItemRows::deleteCurrent()
{
    if (ds_.state() == DsState::Insert) {
        ds_.cancel();
        afterCancelledInsert();
        return;
    }
    if (ds_.isEmpty())
        return;
    ds_.remove();
    renumber(0);
}

void ItemRows::afterCancelledInsert()
{
    const int current = ds_.row();
    if (current < 0)
        return;
    const QVariant number = ds_.rowValue(current, snField());
    if (number.isNull() || number.toInt() != current + 1)
        renumber(0);
}

void ItemRows::move(int step)
{
    const int sn = snField();
    if (ds_.editing())
        ds_.post();
    const int current = ds_.row();
    const int neighbour = current + step;
    if (current < 0 || neighbour < 0 || neighbour >= ds_.recordCount())
        return;
    Quiet quiet(ds_, internal_);
    const QVariant mine = ds_.rowValue(current, sn), theirs = ds_.rowValue(neighbour, sn);
    const int moved = ds_.bookmark();
    ds_.setValue(sn, theirs);
    ds_.post();
    ds_.moveTo(neighbour);
    ds_.setValue(sn, mine);
    ds_.post();
    // The rows stand in the order of their numbers again.
    ds_.setSort(ds_.sort().isEmpty() ? sn_ : ds_.sort());
    ds_.gotoBookmark(moved);
}

} // namespace kv
