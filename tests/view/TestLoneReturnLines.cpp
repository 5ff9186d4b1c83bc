// SPDX-License-Identifier: GPL-3.0-or-later
#include <random>

#include <QtTest>

#include "view/CLoneReturnLines.h"

class TestLoneReturnLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editorLinesAndFileLinesMapBothWays();
};

void TestLoneReturnLines::editorLinesAndFileLinesMapBothWays()
{
    // Random texts of line feeds, CR LF and lone carriage returns (at the very end too), each line
    // numbered both ways as the editor breaks it and as line feeds count it.
    std::mt19937 random(20261211);
    const char alphabet[] = {'a', '\n', '\r', 'b', '\r', '\n', 'c'};
    for (int round = 0; round < 300; ++round) {
        QByteArray text;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            text.append(alphabet[random() % sizeof(alphabet)]);
        // For each editor line, the file line it belongs to; and each file line's first editor line.
        QList<qint64> fileLineOf{0};
        QList<qint64> firstEditorLine{0};
        for (qsizetype at = 0; at < text.size(); ++at) {
            const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
            if (crlf)
                ++at;
            if (text[at] == '\n') {
                fileLineOf.append(fileLineOf.last() + 1);
                firstEditorLine.append(fileLineOf.size() - 1);
            } else if (text[at] == '\r') {
                fileLineOf.append(fileLineOf.last());
            }
        }
        CLoneReturnLines lines;
        lines.Take(text.constData(), static_cast<std::size_t>(text.size()));
        QCOMPARE(lines.Empty(), fileLineOf.size() == firstEditorLine.size());
        for (qsizetype editorLine = 0; editorLine < fileLineOf.size(); ++editorLine)
            QCOMPARE(lines.LineOfEditorLine(editorLine), fileLineOf.at(editorLine));
        for (qsizetype fileLine = 0; fileLine < firstEditorLine.size(); ++fileLine)
            QCOMPARE(lines.EditorLineOfLine(fileLine), firstEditorLine.at(fileLine));
    }
    // A new text forgets the old one's breaks.
    CLoneReturnLines lines;
    lines.Take("a\rb\n", 4);
    QCOMPARE(lines.EditorLineOfLine(1), 2);
    lines.Take("a\r\nb\n", 5);
    QVERIFY(lines.Empty());
    QCOMPARE(lines.EditorLineOfLine(1), 1);
    QCOMPARE(lines.LineOfEditorLine(2), 2);
}

QTEST_GUILESS_MAIN(TestLoneReturnLines)
#include "TestLoneReturnLines.moc"
