// The saved fuzzing corpus of the template reader, replayed: no input may crash it.
#include "reports/FuzzTemplate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

TEST(FuzzCorpus, EveryInputIsReadWithoutCrashing)
{
    QDir dir(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/fuzz-reports"));
    const auto files = dir.entryInfoList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QFileInfo& fi : files) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        SCOPED_TRACE(fi.fileName().toStdString());
        kvtest::fuzzTemplateReader(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    }
}
