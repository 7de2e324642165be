// soffice and Poppler.
#include "reports/Office.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <poppler-qt6.h>

namespace kv::reports {

// Looks up "soffice" and then "libreoffice" on the search path, and returns an empty string if
// neither is found.
QString sofficeProgram()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty())
            return p;
    }
    return {};
}

namespace {

// Runs one conversion; returns the converted file's path in outDir.
QString convert(const QString& input, const QString& outDir, const QString& filter, const QString& ext, int stage, int timeoutMs)
{
    // `stage` goes into every ReportError thrown here, so the caller's error names the step that
    // failed.
    const QString program = sofficeProgram();
    if (program.isEmpty())
        throw ReportError(stage, QStringLiteral("未安装LibreOffice（找不到soffice程序），无法转换 %1").arg(QFileInfo(input).fileName()));
    if (!QFileInfo::exists(input))
        throw ReportError(stage, QStringLiteral("文件不存在：") + input);
    // Each conversion gets a fresh temporary HOME and user profile, removed when `profile` goes
    // out of scope, so runs never share a profile directory.
    QTemporaryDir profile;
    if (!profile.isValid())
        throw ReportError(stage, QStringLiteral("无法创建临时文件夹：") + profile.errorString());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The svp plugin lets soffice run without a display.
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    env.insert(QStringLiteral("HOME"), profile.path());
    p.setProcessEnvironment(env);
    // Merging the channels lets the failure message below include soffice's error output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path() + QStringLiteral("/profile")).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                      QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--convert-to"), filter,
                      QStringLiteral("--outdir"), outDir, input});
    if (!p.waitForStarted(30000))
        throw ReportError(stage, QStringLiteral("无法启动soffice：") + p.errorString());
    // On timeout the process is killed and given up to 5 s to exit before the error is thrown; the
    // message gives whole seconds.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw ReportError(stage, QStringLiteral("soffice转换 %1 超时（%2 秒）").arg(QFileInfo(input).fileName()).arg(timeoutMs / 1000));
    }
    // soffice names its output after the input, so "a.b.xlsx" becomes outDir/"a.b.pdf". Success
    // needs a normal exit, exit code 0 and that file.
    const QString out = QDir(outDir).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + ext);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo::exists(out))
        throw ReportError(stage, QStringLiteral("soffice未能转换 %1（退出码 %2）：%3")
                                     .arg(QFileInfo(input).fileName())
                                     .arg(p.exitCode())
                                     .arg(QString::fromLocal8Bit(p.readAll()).trimmed()));
    return out;
}

} // namespace

QString convertToPdf(const QString& xlsxPath, const QString& outDir, int stage, int timeoutMs)
{
    return convert(xlsxPath, outDir, QStringLiteral("pdf"), QStringLiteral("pdf"), stage, timeoutMs);
}

int pdfPageCount(const QString& pdfPath, int stage)
{
    // A missing, unreadable or password-locked PDF throws instead of returning a count.
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdfPath);
    if (!doc || doc->isLocked())
        throw ReportError(stage, QStringLiteral("无法读取PDF文件：") + pdfPath);
    return doc->numPages();
}

QByteArray convertXlsToXlsx(const QString& path, int timeoutMs)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(ReportError::Open, path + QStringLiteral("：") + f.errorString());
    // peek does not move the read position, so readAll still returns the whole file. Input that
    // starts with the ZIP signature is returned unconverted.
    QByteArray head = f.peek(4);
    if (head == QByteArray("PK\x03\x04", 4))
        return f.readAll();
    f.close();
    QTemporaryDir work;
    if (!work.isValid())
        throw ReportError(ReportError::Open, QStringLiteral("无法创建临时文件夹：") + work.errorString());
    // The input is copied under a plain name: soffice names its output after the input.
    const QString input = work.filePath(QStringLiteral("template.xls"));
    if (!QFile::copy(path, input))
        throw ReportError(ReportError::Open, QStringLiteral("无法复制文件：") + path);
    // The filter asks soffice for Excel 2007 XML output; the output lands next to the copy in
    // `work`.
    const QString out = convert(input, work.path(), QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("xlsx"),
                                ReportError::Open, timeoutMs);
    QFile o(out);
    if (!o.open(QIODevice::ReadOnly))
        throw ReportError(ReportError::Open, out + QStringLiteral("：") + o.errorString());
    // The bytes are read while `work` still exists, because the directory and its files are
    // removed when the function returns.
    return o.readAll();
}

} // namespace kv::reports
