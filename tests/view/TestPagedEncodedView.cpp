// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 and 8-bit logs too big for the editor, shown by the paged view as the text they hold:
// the window, the line count, Go To, Find and Ctrl+double-click from filter output against
// iconv's UTF-8 of the file, and View > Encoding opening the file again in the one chosen.
#include <QProcess>
#include <QSignalSpy>

#include "support/QtTestSupport.h"
#include "view/CPagedSearch.h"
#include "view/CPagedText.h"

using TestSupport::TestWorkspace;
using namespace Qt::StringLiterals;

namespace {

constexpr std::int64_t Megabyte = 1024 * 1024;

const char* const GermanLines[] = {"Größe der Übertragung: 12 KB", "Fehler beim Öffnen von « straße.log »",
                                   "Grüße aus München", "naïve Prüfung bestanden"};
const char* const RussianLines[] = {"Сервер запущен на порту 8080", "Ошибка соединения с базой данных",
                                    "Пользователь вошёл в систему", "ошибка диска: нет места"};

// Numbered lines of the words, CR LF now and then, and one word of its own far down.
QByteArray MakeLog(const char* const (&lines)[4], int count, const QByteArray& rare)
{
    QByteArray log;
    for (int line = 1; line <= count; ++line)
        log += "2026-12-11 10:00:" + QByteArray::number(10 + line % 50) + " line " + QByteArray::number(line) + ' ' +
               lines[(line * 7) % 4] + (line == count - 100 ? ' ' + rare : QByteArray()) +
               (line % 9 == 0 ? "\r\n" : "\n");
    return log;
}

QByteArray Iconv(const QByteArray& bytes, const QString& from, const QString& to)
{
    QProcess process;
    process.start(u"iconv"_s, {u"-f"_s, from, u"-t"_s, to});
    if (!process.waitForStarted())
        return QByteArray();
    process.write(bytes);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QByteArray CaretLineText(COstrelView* view)
{
    const long caret = view->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = view->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return TestSupport::TextOf(view).mid(start, end - start);
}

// The line of the text with that 1-based number, without its line end.
QByteArray LineOf(const QByteArray& text, std::int64_t number)
{
    QByteArray line = text.split('\n').at(static_cast<qsizetype>(number - 1));
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

class TestPagedEncodedView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheTextOfEachEncoding_data();
    void showsTheTextOfEachEncoding();
    void choosingAnEncodingOpensThePagedFileAgain();
    void keptLinesOfPagedOutputLeadToTheirFileLines_data();
    void followsAGrowingUtf16Log();
    void keptLinesOfPagedOutputLeadToTheirFileLines();

private:
    COstrelView* Open(const QString& path);
    static bool WaitForIndex(COstrelView* view);
    // The window shown is the text's bytes where it starts.
    static bool ShowsTextAt(COstrelView* view, const QByteArray& text);
    // Filters the view's log and waits for its output, shown paged; the kept lines' file lines.
    static std::vector<std::int64_t> FilterToPagedOutput(COstrelView* view, const QByteArray& word);
    // Shows the output line in the paged window; its position in the editor, or -1.
    static long ShowOutputLine(COstrelView* view, std::int64_t line);

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<TestWorkspace> m_pWorkspace;
};

void TestPagedEncodedView::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    m_pWorkspace = std::make_unique<TestWorkspace>();
    // Below the logs, above the filter output of the tests: the output stays in the editor.
    m_pWorkspace->SetPagedViewThreshold(2 * Megabyte);
}

void TestPagedEncodedView::cleanup()
{
    m_pWorkspace.reset();
    m_pDir.reset();
}

COstrelView* TestPagedEncodedView::Open(const QString& path)
{
    COstrelDoc* document = m_pWorkspace->OpenDocumentFile(path);
    if (!document)
        return nullptr;
    COstrelView* view = document->GetView();
    view->resize(800, 600);
    view->show();
    return QTest::qWaitForWindowExposed(view) ? view : nullptr;
}

bool TestPagedEncodedView::WaitForIndex(COstrelView* view)
{
    return QTest::qWaitFor(
        [view] {
            return view->GetPagedText() && view->GetPagedText()->IsIndexComplete() && !view->GetPagedText()->IsMoving();
        },
        30000);
}

bool TestPagedEncodedView::ShowsTextAt(COstrelView* view, const QByteArray& text)
{
    const QByteArray shown = TestSupport::TextOf(view);
    const auto start = static_cast<qsizetype>(view->GetPagedText()->GetWindowStart());
    return !shown.isEmpty() && shown == text.mid(start, shown.size());
}

void TestPagedEncodedView::showsTheTextOfEachEncoding_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-16 LE with its mark") << u"UTF-16LE"_s << QByteArray("\xff\xfe") << true << u"UTF-16 LE"_s;
    QTest::newRow("UTF-16 BE without") << u"UTF-16BE"_s << QByteArray() << false << u"UTF-16 BE"_s;
    QTest::newRow("Latin-1") << u"ISO-8859-1"_s << QByteArray() << false << u"ISO-8859-1"_s;
}

void TestPagedEncodedView::showsTheTextOfEachEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QFETCH(bool, russian);
    QFETCH(QString, shown);
    const QByteArray rare = russian ? QByteArray("Игольное_ушко") : QByteArray("Nadelöhr");
    const QByteArray bytes =
        mark + Iconv(MakeLog(russian ? RussianLines : GermanLines, 60000, rare), u"UTF-8"_s, encoding);
    QVERIFY(bytes.size() > 3 * Megabyte);
    const QString path = m_pDir->filePath(u"app.log"_s);
    QVERIFY(TestSupport::WriteFile(path, bytes));
    const QByteArray text = Iconv(mark.isEmpty() ? bytes : bytes.mid(mark.size()), encoding, u"UTF-8"_s);
    QVERIFY(!text.isEmpty());

    COstrelView* view = Open(path);
    QVERIFY(view && view->IsPaged());
    QVERIFY(WaitForIndex(view));
    QCOMPARE(view->GetTextEncoding().ShownName(), shown);
    QVERIFY(ShowsTextAt(view, text));
    QVERIFY(!TestSupport::TextOf(view).contains('\0'));
    const std::int64_t count = text.count('\n') + 1;
    QCOMPARE(view->GetGoToLineCount(), count);
    QCOMPARE(view->GetPagedText()->GetFileSize(), static_cast<std::uint64_t>(text.size()));
    QTRY_VERIFY(view->GetStatusNote().contains(shown));

    // Go To lands on the line with that number, far from the first window too.
    for (const std::int64_t line : {count / 2, std::int64_t(65), count - 1}) {
        view->GoToNumberedLine(line);
        QVERIFY(WaitForIndex(view));
        QCOMPARE(view->GetCaretLine(), line);
        QCOMPARE(CaretLineText(view), LineOf(text, line));
        QVERIFY(ShowsTextAt(view, text));
    }

    // Find: the word that is not ASCII, selected where the text has it.
    view->GoToNumberedLine(1);
    QVERIFY(WaitForIndex(view));
    CPagedSearch search(view, QString::fromUtf8(rare), true, true);
    QSignalSpy finished(&search, &CPagedSearch::Finished);
    search.StartFindFromSelection(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.front().front().value<CViewSearch::Outcome>(), CViewSearch::Outcome::Found);
    QVERIFY(WaitForIndex(view));
    const std::uint64_t selected =
        view->GetPagedText()->GetWindowStart() +
        static_cast<std::uint64_t>(view->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    QCOMPARE(selected, static_cast<std::uint64_t>(text.indexOf(rare)));
    QCOMPARE(view->selectedText(), QString::fromUtf8(rare));

    // Ctrl+double-click on a line of filter output: the paged file again, at that very line.
    COstrelDoc* document = view->GetDocument();
    FilterSettings settings;
    settings.AddFilter(QString::fromUtf8(russian ? "шибка" : "Grüße").toStdU16String(), 0);
    settings.SetCaseSensitive(0, true);
    QVERIFY(document->ApplyFilters(settings));
    QTRY_VERIFY_WITH_TIMEOUT(!document->IsFiltering(), 60000);
    const std::vector<std::int64_t> numbers = view->GetFileLineNumbers();
    QVERIFY(numbers.size() > 1000);
    const std::size_t pick = numbers.size() * 3 / 4;
    const long position =
        view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(pick));
    QVERIFY(view->GoToFileLineAt(position));
    QTRY_VERIFY_WITH_TIMEOUT(view->IsPaged() && !view->GetShowsFilteredText(), 30000);
    QVERIFY(WaitForIndex(view));
    QTRY_COMPARE(view->GetCaretLine(), numbers[pick]);
    QCOMPARE(CaretLineText(view), LineOf(text, numbers[pick]));
    QVERIFY(m_pWorkspace->GetReports().empty());
}

void TestPagedEncodedView::choosingAnEncodingOpensThePagedFileAgain()
{
    const QByteArray text = MakeLog(RussianLines, 60000, "Иголка");
    const QByteArray bytes = Iconv(text, u"UTF-8"_s, u"KOI8-R"_s);
    const QString path = m_pDir->filePath(u"koi8.log"_s);
    QVERIFY(TestSupport::WriteFile(path, bytes));
    COstrelView* view = Open(path);
    QVERIFY(view && view->IsPaged() && WaitForIndex(view));
    QCOMPARE(view->GetTextEncoding().ShownName(), u"KOI8-R"_s);
    QVERIFY(ShowsTextAt(view, text));

    // The same bytes as Windows-1251 are other letters: what iconv reads them as.
    QVERIFY(view->ChooseEncoding("WINDOWS-1251"));
    QVERIFY(view->IsPaged() && WaitForIndex(view));
    QCOMPARE(view->GetTextEncoding().ShownName(), u"Windows-1251"_s);
    QVERIFY(ShowsTextAt(view, Iconv(bytes, u"WINDOWS-1251"_s, u"UTF-8"_s)));
    QCOMPARE(view->GetGoToLineCount(), text.count('\n') + 1);

    // As UTF-8 the file is shown byte for byte, followed as a plain file is.
    QVERIFY(view->ChooseEncoding("UTF-8"));
    QVERIFY(view->IsPaged() && WaitForIndex(view));
    QVERIFY(ShowsTextAt(view, bytes));
    QVERIFY(view->GetPagedText()->GetIndex().IsFollowable());
    QCOMPARE(view->GetPagedText()->GetFileSize(), static_cast<std::uint64_t>(bytes.size()));
    QVERIFY(m_pWorkspace->GetReports().empty());
}

std::vector<std::int64_t> TestPagedEncodedView::FilterToPagedOutput(COstrelView* view, const QByteArray& word)
{
    COstrelDoc* document = view->GetDocument();
    FilterSettings settings;
    settings.AddFilter(QString::fromUtf8(word).toStdU16String(), 0);
    settings.SetCaseSensitive(0, true);
    if (!document->ApplyFilters(settings))
        return {};
    if (!QTest::qWaitFor([document] { return !document->IsFiltering(); }, 60000))
        return {};
    if (!view->GetShowsFilteredText() || !view->IsPaged())
        return {};
    // The index of the output file has counted the last lines the run wrote to it.
    const std::vector<std::int64_t> numbers = view->GetFileLineNumbers();
    const auto lines = static_cast<std::int64_t>(numbers.size());
    const CPagedText* paged = view->GetPagedText();
    if (!QTest::qWaitFor(
            [paged, lines] {
                return paged->IsIndexComplete() && !paged->IsRecheckingEnd() && !paged->IsMoving() &&
                       paged->GetIndex().GetLineCount() > lines;
            },
            30000))
        return {};
    return numbers;
}

long TestPagedEncodedView::ShowOutputLine(COstrelView* view, std::int64_t line)
{
    CPagedText* paged = view->GetPagedText();
    paged->ShowLine(line, false);
    if (!QTest::qWaitFor([paged] { return !paged->IsMoving() && paged->FileLineOfViewLine(0) >= 0; }, 30000))
        return -1;
    const std::int64_t viewLine = line - paged->FileLineOfViewLine(0);
    if (viewLine < 0 || viewLine >= view->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT))
        return -1;
    return view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(viewLine));
}

void TestPagedEncodedView::keptLinesOfPagedOutputLeadToTheirFileLines_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("russian");
    QTest::newRow("UTF-16 LE with its mark") << u"UTF-16LE"_s << QByteArray("\xff\xfe") << true;
    QTest::newRow("UTF-16 BE without") << u"UTF-16BE"_s << QByteArray() << false;
    QTest::newRow("Latin-1") << u"ISO-8859-1"_s << QByteArray() << false;
    QTest::newRow("UTF-8") << u"UTF-8"_s << QByteArray() << true;
}

void TestPagedEncodedView::keptLinesOfPagedOutputLeadToTheirFileLines()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QFETCH(bool, russian);
    const QByteArray text = MakeLog(russian ? RussianLines : GermanLines, 5000, "rare");
    const QByteArray bytes = mark + (encoding == u"UTF-8"_s ? text : Iconv(text, u"UTF-8"_s, encoding));
    QVERIFY(bytes.size() > text.size() / 2);
    const QString path = m_pDir->filePath(u"app.log"_s);
    QVERIFY(TestSupport::WriteFile(path, bytes));
    // The log and the output it gives are both too big for the editor.
    m_pWorkspace->SetPagedViewThreshold(16 * 1024);

    COstrelView* view = Open(path);
    QVERIFY(view && view->IsPaged() && WaitForIndex(view));
    const QByteArray word = russian ? QByteArray("шибка") : QByteArray("Grüße");
    const std::vector<std::int64_t> numbers = FilterToPagedOutput(view, word);
    QVERIFY(numbers.size() > 1000);
    const auto count = static_cast<std::int64_t>(numbers.size());

    // Ctrl+double-click on kept lines far apart, the very last among them: the log at that line.
    for (const std::int64_t pick : {std::int64_t(0), count / 3, count - 2, count - 1}) {
        if (pick > 0)
            QCOMPARE(FilterToPagedOutput(view, word), numbers);
        const long position = ShowOutputLine(view, pick);
        QVERIFY(position >= 0);
        const QPoint point(
            static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)) + 4,
            static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) + 4);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
        QTRY_VERIFY_WITH_TIMEOUT(view->IsPaged() && !view->GetShowsFilteredText(), 30000);
        QVERIFY(WaitForIndex(view));
        QTRY_COMPARE(view->GetCaretLine(), numbers[static_cast<std::size_t>(pick)]);
        QCOMPARE(CaretLineText(view), LineOf(text, numbers[static_cast<std::size_t>(pick)]));
    }

    // Ctrl+T from the caret on a kept line does the same.
    QCOMPARE(FilterToPagedOutput(view, word), numbers);
    const std::int64_t pick = count / 2;
    const long position = ShowOutputLine(view, pick);
    QVERIFY(position >= 0);
    view->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(position));
    QCOMPARE(view->ToggleFilterOutput(), COstrelView::ToggleResult::Done);
    QTRY_VERIFY_WITH_TIMEOUT(view->IsPaged() && !view->GetShowsFilteredText(), 30000);
    QVERIFY(WaitForIndex(view));
    QTRY_COMPARE(view->GetCaretLine(), numbers[static_cast<std::size_t>(pick)]);
    QCOMPARE(CaretLineText(view), LineOf(text, numbers[static_cast<std::size_t>(pick)]));
    QVERIFY(m_pWorkspace->GetReports().empty());
}

void TestPagedEncodedView::followsAGrowingUtf16Log()
{
    const QByteArray text = MakeLog(RussianLines, 5000, "rare");
    const QByteArray mark("\xff\xfe");
    const QString path = m_pDir->filePath(u"grows.log"_s);
    QVERIFY(TestSupport::WriteFile(path, mark + Iconv(text, u"UTF-8"_s, u"UTF-16LE"_s)));
    m_pWorkspace->SetPagedViewThreshold(16 * 1024);
    COstrelView* view = Open(path);
    QVERIFY(view && view->IsPaged() && WaitForIndex(view));
    QVERIFY(view->GetPagedText()->GetIndex().IsFollowable());
    view->GetDocument()->SetFollow(true, false);
    view->GetPagedText()->ShowEnd();
    QVERIFY(WaitForIndex(view));
    const std::int64_t lines = text.count('\n') + 1;
    QCOMPARE(view->GetGoToLineCount(), lines);

    // The first append ends inside the low surrogate of a pair, the second inside the unit of
    // a Cyrillic letter: each is shown once its line is whole, the letters as they are.
    const QByteArray added = QByteArray("Ошибка 😀 в строке\nвторая 🎉 строка\nтретья Ж");
    const QByteArray encoded = Iconv(added, u"UTF-8"_s, u"UTF-16LE"_s);
    const qsizetype pair = encoded.indexOf(Iconv("🎉", u"UTF-8"_s, u"UTF-16LE"_s));
    QVERIFY(pair > 0);
    const qsizetype firstCut = pair + 3;
    const qsizetype secondCut = encoded.size() - 1;
    QVERIFY(TestSupport::AppendFile(path, encoded.left(firstCut)));
    const QByteArray firstLine = text + "Ошибка 😀 в строке\n";
    QTRY_VERIFY_WITH_TIMEOUT(view->GetGoToLineCount() == lines + 1 && WaitForIndex(view) &&
                                 TestSupport::TextOf(view).endsWith(firstLine.right(200)),
                             30000);
    QVERIFY(ShowsTextAt(view, firstLine));
    QVERIFY(TestSupport::AppendFile(path, encoded.mid(firstCut, secondCut - firstCut)));
    const QByteArray secondLine = firstLine + "вторая 🎉 строка\n";
    QTRY_VERIFY_WITH_TIMEOUT(view->GetGoToLineCount() == lines + 2 && WaitForIndex(view) &&
                                 TestSupport::TextOf(view).endsWith(secondLine.right(200)),
                             30000);
    QVERIFY(ShowsTextAt(view, secondLine));
    QVERIFY(!TestSupport::TextOf(view).contains("\xEF\xBF\xBD"));
    QVERIFY(TestSupport::AppendFile(path, encoded.mid(secondCut) + Iconv("\n", u"UTF-8"_s, u"UTF-16LE"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(view->GetGoToLineCount() == lines + 3 && WaitForIndex(view) &&
                                 TestSupport::TextOf(view).endsWith("третья Ж\n"),
                             30000);
    QVERIFY(ShowsTextAt(view, text + added + '\n'));
    QVERIFY(m_pWorkspace->GetReports().empty());
}

OSTREL_QT_TEST_MAIN(TestPagedEncodedView, QApplication)
#include "TestPagedEncodedView.moc"
