#pragma once
// DBGrid: the data grid of list, edit and view windows.  It shows a DataSet through a list of
// columns (field, title, width, visibility, alignment, display format, footer), read-only or
// editable, with frozen columns on the left, footer rows (sum, average, count or a fixed
// text), local sort by title click (Ctrl adds a column to a multi-column sort), multi-cell
// selection copied to the clipboard as tab-separated text, and a column state that serialises
// to JSON (what stored layouts keep).
//
// The column BaseSn, when present, shows the row number in the current order.  A column of a
// lookup field shows the looked-up text and, when editable, lets the user choose a row of the
// lookup's data set, which writes its key into the key field.  A field flagged "enter once"
// (Tag 4) is editable only on a row not yet saved or while it is empty.
#include "core/DataSet.h"

#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

class QTableView;
class QHeaderView;

namespace kv {

class GridModel;
class GridFooter;
class GridDelegate;

struct GridColumn {
    enum Footer { NoFooter, Sum, Avg, Count, Text };
    QString field;
    QString title;
    int width = 0;           // 0: the default for the field's type
    bool visible = true;
    int alignment = 0;       // Qt::Alignment; 0: numbers right, the rest left
    QString displayFormat;   // "0.##" style for numbers, "yyyy-MM-dd" style for dates
    Footer footer = NoFooter;
    QString footerText;      // the text of a Text footer
    bool readOnly = false;

    QJsonObject toJson() const;
    static GridColumn fromJson(const QJsonObject& o);
};

class DBGrid : public QWidget {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }

    // Columns.  Without designed columns, every field of the data set gets one when it opens.
    const std::vector<GridColumn>& columns() const { return columns_; }
    void setColumns(const std::vector<GridColumn>& columns);
    bool hasDesignedColumns() const { return designed_; }
    // Columns for the fields of the data set, keeping the designed ones that still exist.
    void syncColumns();
    // The width a column of the field gets when none is set (by its data type).
    int defaultWidth(const QString& field) const;
    int columnIndex(const QString& field) const; // -1 when absent
    GridColumn* column(const QString& field);
    void addColumn(const GridColumn& c);
    void removeColumn(const QString& field);
    void setColumnVisible(const QString& field, bool visible);
    void setColumnTitle(const QString& field, const QString& title);
    void setColumnWidth(const QString& field, int width);
    int frozenColumns() const { return frozen_; }
    void setFrozenColumns(int n);
    // Footer rows below the data (0: none).
    void setFooterVisible(bool on);
    // A column's footer; a sum switches the footer rows on.  The sums follow the data without
    // moving the current row.
    void setColumnFooter(const QString& field, GridColumn::Footer footer);
    bool footerVisible() const;
    QString footerValue(const QString& field) const;

    // Fields the user may never see (prices and amounts without the price right): their
    // columns stay hidden whatever the columns, a stored layout or a command ask, and so stay
    // out of the footer, the copied text and the export.
    void setHiddenFields(std::function<bool(const QString&)> hidden);
    bool fieldHidden(const QString& field) const { return hidden_ && hidden_(field); }

    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly_; }
    // Zero values shown (the system setting sysDisplayZeros).
    void setShowZeros(bool on);
    // Multi-cell selection and Ctrl+C; `permitted` says whether the user may copy (refused with
    // a message otherwise).
    void setCopyEnabled(bool on, bool permitted);

    // Title clicks sort (the default); a grid whose rows keep their own order turns it off.
    void setTitleSort(bool on) { titleSort_ = on; }
    // Local sort by a column (Ctrl: added to the sort); toggles the direction.
    void sortByColumn(const QString& field, bool addToSort);
    QString sortSpec() const { return ds_ ? ds_->sort() : QString(); }
    bool canSortBy(const QString& field) const;

    // The selected cells as text (tab-separated, CRLF rows), as Ctrl+C copies them.
    QString selectionText() const;
    void copyToClipboard();

    // Column state: the columns, their order, widths, titles, visibility and footers.
    QByteArray columnState() const;
    bool restoreColumnState(const QByteArray& json);

    QTableView* view() const { return view_; }
    // The field whose value a lookup column writes (its key field); empty for other columns.
    QString lookupKeyField(const QString& columnField) const;
    QString currentField() const;
    int currentColumnIndex() const;
    void setCurrentField(const QString& field);

Q_SIGNALS:
    void activated();              // double-click or Enter
    void deleteRequested();        // the Delete key in a read-only grid
    void currentRowChanged(int row);
    void copyRefused();
    // An entered value was refused (conversion or validation); the text says why.
    void editRefused(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class GridModel;
    friend class GridFooter;
    friend class GridDelegate;
    void applyColumns();
    // The model takes the columns anew and the view lays them out.
    void layOut();
    void updateFrozen();
    void titleClicked(int section);

    DataSet* ds_ = nullptr;
    std::vector<GridColumn> columns_;
    std::function<bool(const QString&)> hidden_;
    bool designed_ = false;
    int frozen_ = 0;
    int columnBeforeReset_ = -1;
    int layingOut_ = 0;
    bool readOnly_ = true;
    bool titleSort_ = true;
    bool copyEnabled_ = false, copyPermitted_ = false;
    QTableView* view_ = nullptr;
    QTableView* frozenView_ = nullptr;
    GridModel* model_ = nullptr;
    GridFooter* footer_ = nullptr;
};

// The column helpers that list, edit and view windows and stored layouts share.
//
// Designed columns (position 0, the row number, excepted) whose field the opened data set
// lacks are dropped; a frozen one takes a frozen place with it.
void PruneGridColumns(DBGrid& g);
// The automatic columns (one per field) become ordinary designed columns with explicit widths,
// as a stored layout keeps them; frozen columns and footer stay as they were.
void NormaliseGridColumns(DBGrid& g);
// Appends a column for the field with the title, replacing any column of the field or of its
// lookup display field ("tmpQx" + field); numbers right-aligned, everything else centred.
void AddGridColumn(DBGrid& g, const QString& field, const QString& title);

} // namespace kv
