#pragma once
// TViewBaseForm: a modal, read-only detail window opened from a list window, showing one query
// of its module in a grid.  A concrete view window sets its query and columns; one that shows
// more than one list adds a captioned grid for each further query (addGrid).
#include "core/DataSet.h"
#include "engine/Declare.h"
#include "engine/PriceFields.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QTableView;

namespace kv {

class DataSetModel;
class Session;
class TqryBaseForm;

class TViewBaseForm : public QDialog {
    Q_OBJECT
public:
    TViewBaseForm(Session& s, int modCode, QWidget* parent = nullptr);
    ~TViewBaseForm() override;
    int Tag() const { return property("Tag").toInt(); }
    Session& session() const { return s_; }

    void setQuery(const QString& sql, const QVariantList& params = {});
    // A query written by an administrator (a relation's replacement query): it runs through
    // the guard for such SQL, read-only.
    void setUserQuery(const QString& sql);
    ColumnsDecl& columns() { return columns_; }
    // A further grid below the first, under `caption`, with its own query and columns; its rows
    // are gridSet(n) (n from 1, in the order added).
    ColumnsDecl& addGrid(const QString& caption, const QString& sql, const QVariantList& params = {});
    DataSet& gridSet(int n);
    int gridCount() const { return 1 + int(extra_.size()); }
    DataSet BaseViewDataSet;
    QTableView* BaseViewGrid = nullptr;

    // Each show runs the query.
    virtual void FormShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Grid;
    void showColumns(DataSet& ds, QTableView* grid, const ColumnsDecl& columns);
    Session& s_;
    // Prices and amounts of the module hidden from the user, read at the first show.
    std::optional<PriceRestriction> prices_;
    QString sql_;
    QVariantList params_;
    bool userQuery_ = false;
    ColumnsDecl columns_;
    DataSetModel* model_ = nullptr;
    std::vector<std::unique_ptr<Grid>> extra_;
};

// A popup entry of the list, captioned `caption` and named `objectName`, that shows the view
// `make` makes for the list's current row, modally; nothing while no row is current or when
// make() gives none.  With `otherRightRefusal`, the view needs the user's "Other" right on the
// module and the others are refused with that text.
QAction* addDetailView(TqryBaseForm& list, const QString& caption, std::function<std::unique_ptr<TViewBaseForm>()> make,
                       const QString& objectName = QStringLiteral("DetailAction"), const QString& otherRightRefusal = QString());

} // namespace kv
