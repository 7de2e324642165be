// The report output window ("报表输出"): the report to run (a module's reports for the window
// kind, or a general report with its parameters), where the output goes (a preview, a file, a
// printer) and how many copies.  Each "确定" is one whole run: the template filled by the
// report engine, then shown, saved or printed; nothing but the event log, the counters and a
// saved file outlives it.
#include "core/Db.h"
#include "core/SqlGuard.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/Helpers.h"
#include "forms/ModuleKit.h"
#include "engine/ReportCatalogue.h"
#include "engine/RecordImport.h"
#include "forms/ReportPrint.h"
#include "reports/Office.h"
#include "reports/ReportEngine.h"
#include "reports/Xlsx.h"
#include "security/Rights.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>
#include <poppler-qt6.h>

namespace kv {
namespace {

using reports::ReportData;
using reports::ReportError;

// A filled report shown page by page, as the printer would print it.
class TfrmXlsRptPreview : public QDialog {
public:
    // pdf is rendered in the constructor, so the file only has to exist until the dialog is built.
    // If the document fails to load, the window is empty and pageCount stays 0.
    TfrmXlsRptPreview(const QString& pdf, const QString& title, QWidget* parent) : QDialog(parent)
    {
        setObjectName(u"TfrmXlsRptPreview"_s);
        setWindowTitle(u"报表预览 - "_s + title);
        auto* area = new QScrollArea(this);
        auto* pages = new QWidget(area);
        auto* v = new QVBoxLayout(pages);
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        if (doc) {
            doc->setRenderHint(Poppler::Document::Antialiasing);
            doc->setRenderHint(Poppler::Document::TextAntialiasing);
            pageCount = doc->numPages();
            for (int i = 0; i < pageCount; ++i) {
                auto* l = new QLabel(pages);
                // Each page is rendered at 96 dpi into its own framed label, stacked in a scroll
                // area.
                l->setPixmap(QPixmap::fromImage(doc->page(i)->renderToImage(96, 96)));
                l->setFrameShape(QFrame::Box);
                v->addWidget(l, 0, Qt::AlignHCenter);
            }
        }
        area->setWidget(pages);
        area->setWidgetResizable(true);
        auto* close = new QPushButton(u"关闭"_s, this);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        auto* l = new QVBoxLayout(this);
        l->addWidget(area);
        l->addWidget(close, 0, Qt::AlignRight);
        resize(900, 700);
    }
    int pageCount = 0;
};

class TfrmXlsRptPrn : public QDialog {
public:
    // r_ is the caller's request, held by reference. The exported and printed counters are raised
    // on it, so the caller can see them after the window closes.
    TfrmXlsRptPrn(Session& s, ReportPrintRequest& r, QWidget* parent) : QDialog(parent), s_(s), r_(r)
    {
        setObjectName(u"TfrmXlsRptPrn"_s);
        setWindowTitle(u"报表输出"_s);
        auto* tabs = new QTabWidget(this);
        if (r.generalReport) {
            // The parameters of a general report, their values to be entered.
            auto* page = new QWidget(tabs);
            auto* v = new QVBoxLayout(page);
            // The general report's name is read by its key and shown above its parameters.
            v->addWidget(new QLabel(s.db.scalar(u"Select RptName from sys_xlsRepts where Sid=?"_s, {r.generalReport}).toString(), page));
            // A ':' is appended to each label for display. parameterValues chops that last
            // character off again, so "金额" shows as "金额:" and is reported as "金额".
            Params.open(s.db, u"Select Sid,Mid,Sn,ParamName,ParamLabel||':' as ParamLabel,DataType,ParamValue,Required,ValIfBlank "
                              "from sys_xlsParams Where Mid=? Order by Sn"_s,
                        {r.generalReport});
            ParamGrid = new DBGrid(page);
            ParamGrid->setObjectName(u"ParamGrid"_s);
            ParamGrid->setDataSet(&Params);
            GridColumn label, value;
            label.field = u"ParamLabel"_s;
            label.title = u"参数"_s;
            label.width = 140;
            label.readOnly = true;
            value.field = u"ParamValue"_s;
            value.title = u"值"_s;
            value.width = 200;
            ParamGrid->setColumns({label, value});
            ParamGrid->setReadOnly(false);
            // A report without parameters shows only its name.
            ParamGrid->setVisible(!Params.isEmpty());
            v->addWidget(ParamGrid);
            tabs->addTab(page, u"数据过滤"_s);
        } else {
            // Only enabled reports of this kind and module are offered. A report with no grant
            // rows stays visible to everyone. A report with grant rows stays visible only if one
            // of them names this user.
            Reports.load(s.db.run(u"Select Sid,ModCode,RptName from sys_xlsRepts where (Disable<>true) and (xlsRptListin=?) and (modCode=?) "
                                  "and (Sid not in(select distinct rptid from sys_xlsUser where rptid not in(select rptid from sys_xlsUser "
                                  "where userCode=?))) order by Sn,rptName"_s,
                                  {r.kind, r.modCode, s.SysLogUserCode}));
            ReportGrid = new DBGrid(tabs);
            ReportGrid->setObjectName(u"ReportGrid"_s);
            ReportGrid->setDataSet(&Reports);
            GridColumn name;
            name.field = u"RptName"_s;
            name.title = u"报表名称"_s;
            name.width = 300;
            ReportGrid->setColumns({name});
            ReportGrid->setReadOnly(true);
            // Activating a report in the grid runs the output directly, as "确定" does.
            connect(ReportGrid, &DBGrid::activated, this, [this] { runCommand(s_, [&] { OkClick(); }); });
            tabs->addTab(ReportGrid, u"模组报表"_s);
        }
        auto* out = new QHBoxLayout;
        out->addWidget(new QLabel(u"输出至..."_s, this));
        // Output[0..2] are preview, file and printer. outputIndex and OkClick rely on this order.
        for (const QString& t : {u"预览"_s, u"文件"_s, u"打印机"_s}) {
            auto* b = new QRadioButton(t, this);
            b->setObjectName(u"Out"_s + QString::number(Output.size()));
            Output << b;
            out->addWidget(b);
            connect(b, &QRadioButton::toggled, this, [this] { syncCopies(); });
        }
        // Checking the first button fires syncCopies before Collate exists, which is why
        // syncCopies returns early on a null Collate.
        Output[0]->setChecked(true);
        out->addStretch();
        auto* form = new QFormLayout;
        Printers = new QComboBox(this);
        Printers->setObjectName(u"Printers"_s);
        const QString def = QPrinterInfo::defaultPrinterName();
        for (const QString& p : QPrinterInfo::availablePrinterNames())
            Printers->addItem(p);
        // The default printer is preselected when it is found. With no printers at all the combo
        // stays empty, and printer output is refused in OkClick.
        Printers->setCurrentIndex(std::max(0, Printers->findText(def)));
        form->addRow(u"打印机："_s, Printers);
        Copies = new QLineEdit(u"1"_s, this);
        Copies->setObjectName(u"Copies"_s);
        Copies->setMaximumWidth(60);
        connect(Copies, &QLineEdit::editingFinished, this, [this] {
            // A blank copy count goes back to 1 when editing ends.
            if (Copies->text().trimmed().isEmpty())
                Copies->setText(u"1"_s);
        });
        CopiesLabel = new QLabel(u"份数："_s, this);
        form->addRow(CopiesLabel, Copies);
        Collate = new QCheckBox(u"逐份打印"_s, this);
        Collate->setObjectName(u"Collate"_s);
        Collate->setToolTip(u"注意：一些打印机可能并不支持逐份打印"_s);
        form->addRow(QString(), Collate);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        box->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
        box->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
        connect(box, &QDialogButtonBox::accepted, this, [this] { runCommand(s_, [&] { OkClick(); }); });
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* v = new QVBoxLayout(this);
        v->addWidget(tabs);
        v->addLayout(out);
        v->addLayout(form);
        v->addWidget(box);
        // This call runs once all the widgets exist, so the copy fields start hidden under the
        // preview default.
        syncCopies();
        resize(460, 420);
    }

    // "确定": the checks in their order, then one whole run.
    void OkClick()
    {
        const int out = outputIndex();
        int copies = 1;
        // Copies are read only for printer output and must be whole numbers from 1 to 100. For
        // example, "0" or "101" is refused.
        if (out == 2) {
            bool ok = false;
            copies = Copies->text().trimmed().toInt(&ok);
            if (!ok || copies < 1 || copies > 100)
                refuse(s_, u"错误！打印份数必须在1~100之间.."_s);
        }
        // Saving to a file needs the session's export permission. Preview and print do not check
        // it.
        if (out == 1 && !s_.canExportReport)
            refuse(s_, u"错误，你未授权导出数据报表.."_s);
        // A preview is drawn by the program itself: only the printer needs a printer.
        if (out == 2 && Printers->currentText().isEmpty())
            refuse(s_, u"错误！当前没有可用打印机，不能预览或输出到打印机.."_s);
        ReportData header, detail;
        bool hasHeader = false, hasDetail = false;
        int sid = 0;
        if (r_.generalReport) {
            // For a general report the parameter values form the header, and its detail comes from
            // its query.
            sid = r_.generalReport;
            header = parameterValues();
            hasHeader = true;
        } else {
            if (Reports.isEmpty())
                refuse(s_, u"没有设置可用报表.."_s);
            // For a module report the current row of the report list is the one that runs.
            sid = Reports[u"Sid"_s].asInt();
            // A header dataset is used only when the request supplies one that is not empty.
            if (r_.header && !r_.header->isEmpty()) {
                header = ReportData::fromDataSet(*r_.header);
                hasHeader = true;
            }
        }
        // The report is read again, and only while it is enabled. It must yield exactly one row,
        // so a report disabled since the list was loaded is refused.
        const Result rpt = s_.db.run(u"select ModCode,RptName,ExcelDoc,FooterRow,RowPerPage,ForcePageLine from sys_xlsRepts where disable=false and Sid=?"_s,
                                     {sid});
        if (rpt.rows() != 1)
            refuse(s_, u"错误，该报表已不存在或已被停用.."_s);
        if (r_.generalReport) {
            detail = generalReportRows(header);
            hasDetail = true;
        } else if (const DataSet* d = r_.detail ? r_.detail : r_.grid->dataSet(); d && d->active()) {
            detail = ReportData::fromDataSet(*d);
            hasDetail = true;
        }
        // The row cap is checked before any filling starts.
        if (hasDetail && int(detail.rows.size()) > reports::kMaxDetailRows)
            refuse(s_, u"错误，要打印的数据多于"_s + QString::number(reports::kMaxDetailRows) + u"行，请先缩小查询范围..."_s);

        reports::ReportRun run;
        run.templateXlsx = rpt.value(0, 2).toByteArray();
        run.reportName = rpt.text(0, 1);
        run.companyCode = s_.settings.CoCode;
        run.companyName = s_.settings.CDesc;
        run.printTitle1 = s_.settings.CoPrnTitle1;
        run.printTitle2 = s_.settings.CoPrnTitle2;
        run.printTitle3 = s_.settings.CoPrnTitle3;
        run.userCode = s_.SysLogUserCode;
        run.userName = s_.SysLogUserName;
        // Columns are read by position: 3 FooterRow, 4 RowPerPage and 5 ForcePageLine, in the
        // order of the select above.
        run.rowPerPage = rpt.value(0, 4).toInt();
        run.footerRow = rpt.value(0, 3).toInt();
        run.forcePageLine = rpt.value(0, 5).toBool();
        run.usesImages = s_.settings.sysUsesImageInRpt;
        run.hideZeros = s_.settings.sysRptNotDisplayZeros;
        // Template markers are cleared only for file output, and only when the setting asks for
        // it.
        run.clearMarkers = out == 1 && s_.settings.sysRptDeleteMemo;
        run.restrictedHeaderFields = r_.restrictedHeader;
        run.restrictedDetailFields = r_.restrictedDetail;
        // Events of a general report are logged under module 0.
        const int logModule = r_.generalReport ? 0 : r_.modCode;
        // Report errors from filling or output become a refusal. Other exceptions pass on to the
        // caller.
        try {
            const reports::FilledReport filled = reports::fillTemplate(run, hasHeader ? &header : nullptr, hasDetail ? &detail : nullptr);
            switch (out) {
            case 0: preview(filled, run.reportName); break;
            case 1: saveToFile(filled, run.reportName, logModule); break;
            default: print(filled, run.reportName, copies, logModule); break;
            }
        } catch (const ReportError& e) {
            refuse(s_, e.message());
        }
    }

    DataSet Reports, Params;
    DBGrid *ReportGrid = nullptr, *ParamGrid = nullptr;
    QList<QRadioButton*> Output;
    QComboBox* Printers = nullptr;
    QLineEdit* Copies = nullptr;
    QLabel* CopiesLabel = nullptr;
    QCheckBox* Collate = nullptr;

private:
    // When no button is checked, preview (0) is assumed.
    int outputIndex() const
    {
        for (int i = 0; i < Output.size(); ++i)
            if (Output[i]->isChecked())
                return i;
        return 0;
    }
    void syncCopies()
    {
        // Guards the call made while the constructor is still creating the buttons.
        if (!Collate)
            return;
        // The copy count, its label and the collate option matter only for printer output.
        const bool printer = outputIndex() == 2;
        Copies->setVisible(printer);
        CopiesLabel->setVisible(printer);
        Collate->setVisible(printer);
    }

    // The general report's parameters as its one header row: entered, else the blank value.
    ReportData parameterValues()
    {
        // A value still being typed in the grid is posted before it is read.
        if (Params.editing())
            Params.post();
        ReportData h;
        for (int i = 0; i < Params.recordCount(); ++i) {
            Params.moveTo(i);
            const QString label = Params[u"ParamLabel"_s].asString().chopped(1);
            QString value = Params[u"ParamValue"_s].asString().trimmed();
            // An empty entry falls back to the blank value. It is refused only when both are empty
            // and the parameter is required.
            if (value.isEmpty())
                value = Params[u"ValIfBlank"_s].asString().trimmed();
            const int type = Params[u"DataType"_s].asInt();
            if (value.isEmpty() && Params[u"Required"_s].asBool())
                refuse(s_, sql::quoted(label) + u" 必需输入.."_s);
            QVariant v = value;
            bool ok = true;
            if (!value.isEmpty()) {
                // Numbers become doubles, so "12.5" goes on as 12.5. Dates and booleans are only
                // checked and stay text.
                if (type == 1)
                    v = value.toDouble(&ok);
                else if (type == 2) {
                    // A value passes as an ISO date with a time or as an ISO date alone.
                    const QDateTime t = QDateTime::fromString(value, Qt::ISODate);
                    ok = t.isValid() || QDate::fromString(value, Qt::ISODate).isValid();
                } else if (type == 3)
                    ok = value == u"1"_s || value == u"0"_s;
            }
            if (!ok) {
                const QString names[] = {u"文本"_s, u"数值"_s, u"日期时间"_s, u"1或0(布尔值)"_s};
                refuse(s_, sql::quoted(label) + u"必需输入"_s + names[std::clamp(type, 0, 3)]);
            }
            h.columns << Params[u"ParamName"_s].asString().trimmed();
            // Only numbers are marked type 1. generalReportRows uses this mark to leave those
            // values unquoted.
            h.types.push_back(type == 1 ? 1 : 0);
            // All parameters go into a single row, created with the first column.
            if (h.rows.empty())
                h.rows.emplace_back();
            h.rows[0] << v;
        }
        // Without parameters the header still has one empty row.
        if (h.rows.empty())
            h.rows.emplace_back();
        return h;
    }

    // The query of a general report with its parameters and the user's codes put in as
    // quoted values (numbers as they are), run read-only.
    ReportData generalReportRows(const ReportData& params)
    {
        QString text = s_.db.scalar(u"Select SQLText from sys_xlsRepts where Sid=?"_s, {r_.generalReport}).toString();
        if (text.trimmed().isEmpty())
            refuse(s_, u"该综合报表无效，未设置SQL查询式"_s);
        std::vector<std::pair<QString, QString>> values;
        for (int i = 0; i < params.columns.size(); ++i) {
            const QVariant v = params.rows[0][i];
            // A non-empty number is substituted bare and everything else is quoted. For example, a
            // qty of 5 becomes 5, while an empty number becomes a quoted empty string.
            values.emplace_back(u":"_s + params.columns[i], params.types[i] == 1 && !v.toString().isEmpty() ? v.toString() : sql::quoted(v.toString()));
        }
        // The user's code and group code are the two system macros this replacement fills.
        values.emplace_back(u":SYSLOGUSERCODE"_s, sql::quoted(s_.SysLogUserCode));
        values.emplace_back(u":SYSLOGGRPCODE"_s, sql::quoted(s_.SysLogGrpCode));
        text = sql::replaceMacros(text, values);
        Result r;
        try {
            // The text is checked again after substitution, so the values put in pass through the
            // same check.
            CheckSQLText(s_, text, u"SQL查询式"_s);
            r = runUserSql(s_, text);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const DbError& e) {
            refuse(s_, u"错误,该综合报表的SQL表达式无效，系统消息..\r\n"_s + e.message());
        }
        if (r.rows() == 0)
            refuse(s_, u"错误！没有查询到可打印的数据..."_s);
        // The result goes through a DataSet so it can be converted like any other detail.
        DataSet ds;
        ds.load(r);
        return ReportData::fromDataSet(ds);
    }

    // Writes the filled workbook as report.xlsx inside dir through QSaveFile, which commits only a
    // complete write. An invalid dir, an open failure or a short write throws a TempFile error
    // carrying the path and the report name.
    QString writeTemp(const QTemporaryDir& dir, const reports::FilledReport& f, const QString& name)
    {
        const QString path = dir.filePath(u"report.xlsx"_s);
        QSaveFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(f.xlsx) != f.xlsx.size() || !file.commit())
            throw ReportError(ReportError::TempFile, path + u"\r\n系统信息:"_s + file.errorString() + u" "_s + name);
        return path;
    }

    // The temporary directory lives until the preview dialog has closed, which is longer than the
    // PDF is needed.
    void preview(const reports::FilledReport& f, const QString& name)
    {
        QTemporaryDir dir;
        const QString pdf = reports::convertToPdf(writeTemp(dir, f, name), dir.path(), ReportError::Preview);
        TfrmXlsRptPreview p(pdf, name, this);
        s_.prompter.execModal(&p);
    }

    void saveToFile(const reports::FilledReport& f, const QString& name, int logModule)
    {
        QString path = s_.prompter.saveFileName(u"保存报表"_s, name + u".xlsx"_s, u"Excel File (*.xlsx);;PDF (*.pdf)"_s);
        if (path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += u".xlsx"_s;
        if (QFileInfo::exists(path) && s_.prompter.question(u"文件 "_s + path + u" 已经存在，要覆盖吗？"_s) != Answer::Yes)
            return;
        // The file gets the workbook bytes unless its suffix is pdf, in any case. For example,
        // "a.txt" still receives the xlsx bytes.
        QByteArray bytes = f.xlsx;
        if (QFileInfo(path).suffix().compare(u"pdf"_s, Qt::CaseInsensitive) == 0) {
            // The PDF is made in its own temporary directory and read back whole, before that
            // directory is removed at the end of this block.
            QTemporaryDir dir;
            QFile pdf(reports::convertToPdf(writeTemp(dir, f, name), dir.path(), ReportError::File));
            if (!pdf.open(QIODevice::ReadOnly))
                throw ReportError(ReportError::File, pdf.errorString());
            bytes = pdf.readAll();
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw ReportError(ReportError::File, file.errorString());
        // The log entry, the counter and the message follow only after a successful commit.
        WriteEventLog(s_, logModule, u"prn"_s, 0, u"保存到文件"_s + path, name);
        ++r_.exported;
        s_.prompter.message(u"保存成功.."_s);
    }

    void print(const reports::FilledReport& f, const QString& name, int copies, int logModule)
    {
        QTemporaryDir dir;
        const QString pdf = reports::convertToPdf(writeTemp(dir, f, name), dir.path(), ReportError::Printer);
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        if (!doc)
            throw ReportError(ReportError::Printer, u"无法读取PDF文件："_s + pdf);
        const int pages = doc->numPages();
        const int warn = s_.settings.sysRptWarningPageCount;
        // Asks before a large job. For example, with warn 50, 3 copies of 20 pages make 60 pages,
        // which triggers the question. A warn of 0 never asks.
        if (warn != 0 && copies * pages > warn
            && s_.prompter.question(u"此次即将打印"_s + QString::number(copies) + u"份共"_s + QString::number(copies * pages) + u"页，确实要打印吗？"_s)
                   != Answer::Yes)
            return;
        // A high-resolution printer is set up for the printer named in the combo.
        QPrinter printer(QPrinterInfo::printerInfo(Printers->currentText()), QPrinter::HighResolution);
        printer.setDocName(name);
        // Copies are left to the printer, and the pages are drawn once. Collation is requested
        // only when the printer reports that it handles multiple copies.
        printer.setCopyCount(copies);
        printer.setCollateCopies(Collate->isChecked() && printer.supportsMultipleCopies());
        QPainter painter;
        if (!painter.begin(&printer))
            throw ReportError(ReportError::Printer, u"不能使用打印机 "_s + Printers->currentText());
        // Pages are rendered at the printer's own resolution, so each image is drawn pixel for
        // pixel from the top-left of the viewport.
        const int dpi = printer.resolution();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                printer.newPage();
            const QImage image = doc->page(i)->renderToImage(dpi, dpi);
            painter.drawImage(painter.viewport().topLeft(), image);
        }
        painter.end();
        // The job is logged only after the painter has ended.
        WriteEventLog(s_, logModule, u"prn"_s, 0,
                      QString::number(copies) + u"份共"_s + QString::number(copies * pages) + u"页打印到"_s + Printers->currentText(), name);
        ++r_.printed;
        s_.prompter.message(u"打印完成.."_s);
    }

    Session& s_;
    ReportPrintRequest& r_;
};

// A grid as the user sees it: its visible columns in their order with their titles, numbers
// and dates as values, other columns as shown, and the footer's sums.
void exportGridToXlsx(Session& s, const DBGrid& g, const QString& name)
{
    QString path = s.prompter.saveFileName(u"导出为"_s, name + u".xlsx"_s, u"Excel file (*.xlsx)"_s);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".xlsx"_s;
    if (QFileInfo::exists(path) && s.prompter.question(u"文件 "_s + path + u" 已经存在，要覆盖吗？"_s) != Answer::Yes)
        return;
    const DataSet* ds = g.dataSet();
    const QAbstractItemModel* model = g.view()->model();
    std::vector<reports::TableColumn> columns;
    std::vector<int> fields, modelColumns;
    QVariantList footer;
    bool anyFooter = false;
    // Hidden columns and the BaseSn column are left out, and the grid's column order is kept.
    for (const GridColumn& c : g.columns()) {
        if (!c.visible || c.field.compare(u"BaseSn"_s, Qt::CaseInsensitive) == 0)
            continue;
        const int fi = ds ? ds->findField(c.field) : -1;
        const Field* f = fi >= 0 ? &ds->fieldAt(fi) : nullptr;
        // Data fields of type 1 or 2 keep their raw values and types. Every other column takes the
        // text the view displays.
        const bool typed = f && f->kind == FieldKind::Data && (f->dataType == 1 || f->dataType == 2);
        // The width is the grid width divided by 7, so 70 gives 10. An unset width gives 0.
        columns.push_back({c.title, typed ? f->dataType : 0, c.displayFormat, c.width > 0 ? c.width / 7.0 : 0});
        fields.push_back(typed ? fi : -1);
        modelColumns.push_back(g.columnIndex(c.field));
        if (c.footer != GridColumn::NoFooter) {
            anyFooter = true;
            const QString text = g.footerValue(c.field);
            bool number = false;
            // Commas are stripped before the footer is read as a number, so "1,234.50" becomes
            // 1234.5. Text that does not parse stays text.
            const double v = QString(text).remove(QLatin1Char(',')).toDouble(&number);
            footer << (number ? QVariant(v) : QVariant(text));
        } else
            footer << QVariant();
    }
    std::vector<QVariantList> rows;
    const int n = ds ? ds->recordCount() : 0;
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        for (size_t i = 0; i < columns.size(); ++i)
            row << (fields[i] >= 0 ? ds->rowValue(r, fields[i]) : model->data(model->index(r, modelColumns[i]), Qt::DisplayRole));
        rows.push_back(std::move(row));
    }
    try {
        // The footer is written only when at least one column has one. Write errors become a
        // refusal, and no success message is shown.
        reports::writeTableXlsx(path, name, columns, rows, anyFooter ? footer : QVariantList());
    } catch (const Error& e) {
        refuse(s, u"发生错误: \r\n"_s + e.message());
    }
    s.prompter.message(u"已成功导出到 "_s + path + u" 中..."_s);
}

// The active sheet of a workbook as the rows of an import: the first row the titles.
SheetTable readXlsxTable(const QByteArray& bytes)
{
    reports::Workbook book;
    book.open(bytes);
    SheetTable t;
    // The width of the table is the highest column used by the last cell of any row.
    const int last = book.lastUsedRow();
    int columns = 0;
    for (int r = 1; r <= last; ++r)
        if (const reports::Row* row = book.row(r); row && !row->cells.empty())
            columns = std::max(columns, row->cells.back().col);
    for (int r = 1; r <= last; ++r) {
        QStringList cells;
        bool blank = true;
        for (int c = 1; c <= columns; ++c) {
            cells << book.cellText(r, c);
            blank = blank && cells.back().trimmed().isEmpty();
        }
        if (r == 1)
            t.titles = cells;
        else if (!blank) {
            t.rows.push_back(cells);
            t.lines.push_back(r);
        }
    }
    return t;
}

// Installed as the window every print command opens.
[[maybe_unused]] const bool kInstalled = [] {
    setReportWindow([](Session& s, ReportPrintRequest& r) {
        TfrmXlsRptPrn w(s, r, nullptr);
        // An immediate request selects the printer and runs the output without showing the window.
        // A refusal leaves through OkClick's throw.
        if (r.atOnce) {
            w.Output[2]->setChecked(true);
            w.OkClick();
            return;
        }
        s.prompter.execModal(&w);
    });
    setXlsConverter([](const QString& path) { return reports::convertXlsToXlsx(path); });
    setGridExporter(exportGridToXlsx);
    setXlsxTableReader(readXlsxTable);
    return true;
}();

} // namespace
} // namespace kv
