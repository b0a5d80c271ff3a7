/*
 * Checks the strip chart by feeding it samples and reading pixels back from its composed image.
 * The tests cover that a value lands on the row its range maps to, that a no-value sample leaves a
 * gap while staying in the history, that lines beyond the range are clipped to the plot, that a
 * resize replays only the newest samples, that legend names keep their full width and that paused
 * drawing keeps recording. Prepare puts a shown chart into a known range, colour and shift before
 * any sample arrives, and ExpectedY mirrors the value-to-row mapping that the pixel checks compare
 * against.
 */
#include "widgets/strip_chart/OScopeCtrl.h"

#include <QTest>

#include <cmath>
#include <vector>

using kestrova::kNoValue;
using kestrova::ScopeColumn;
using kestrova::ScopeGeometry;
using kestrova::gui::COScopeCtrl;

namespace {

// Expected pixel colours: blue for trace 0, white for the background, grey for the frame and grid
// dots.
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kGrey(127, 127, 127);

// Builds one sample with trace 0 set to trace0 and every other trace set to others, which defaults
// to kNoValue so those traces leave no mark.
ScopeColumn Column(double trace0, double others = kNoValue) {
    ScopeColumn column;
    column.fill(others);
    column[0] = trace0;
    return column;
}

// A shown chart with range -100 .. 100, trace 0 in blue and no legend, sized w x h.
void Prepare(COScopeCtrl& chart, int width, int height, int shift = 1) {
    // The chart is shown and waited on until it is exposed, so its geometry and composed image
    // reflect a real on-screen size.
    chart.resize(width, height);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.SetShift(shift);
    chart.SetTraceColour(0, kBlue);
    // All eight trace names are emptied so no legend entry is laid out.
    for (int i = 0; i < 8; ++i) {
        chart.SetTraceName(i, QString());
    }
    chart.SetValueRange(-100.0, 100.0);
}

QColor PixelAt(const QImage& image, int x, int y) {
    // Scales logical coordinates by the image's device pixel ratio so the checks also hold on
    // high-DPI screens.
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound(x * ratio), qRound(y * ratio));
}

int ExpectedY(const ScopeGeometry& g, double value) {
    // Example: with a plot 200 pixels high, value 50 gives trunc(150 * 200 / 200) = 150, so the
    // row is plotBottom - 150; value -100 maps to plotBottom itself.
    return g.plotBottom - static_cast<int>(std::trunc((value + 100.0) * g.PlotHeight() / 200.0));
}

// Rows of column x where trace 0's blue shows.
std::vector<int> BlueRows(const QImage& image, int x, const ScopeGeometry& g) {
    std::vector<int> rows;
    // Scans the whole client height, not just the plot, so a stray mark above or below the plot
    // would also be found.
    for (int y = 0; y < g.clientHeight; ++y) {
        if (PixelAt(image, x, y) == kBlue) {
            rows.push_back(y);
        }
    }
    return rows;
}

} // namespace

class OScopeCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void valuesAreDrawnAtTheirPixelRow_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("middle") << 0.0;
        QTest::newRow("upper quarter") << 50.0;
        QTest::newRow("near the bottom") << -90.0;
    }
    void valuesAreDrawnAtTheirPixelRow() {
        QFETCH(double, value);
        COScopeCtrl chart;
        // At shift 1 the twenty samples cover roughly the twenty pixels left of plotRight, so
        // plotRight - 3 is inside the drawn line and plotRight - 30 is outside it.
        Prepare(chart, 600, 300);
        for (int i = 0; i < 20; ++i) {
            chart.AddSample(Column(value));
        }
        const ScopeGeometry& g = chart.Geometry();
        const QImage picture = chart.ComposedImage();
        const std::vector<int> expected = {ExpectedY(g, value)};
        QCOMPARE(BlueRows(picture, g.plotRight - 3, g), expected);
        // Left of the twenty samples nothing is drawn.
        QCOMPARE(BlueRows(picture, g.plotRight - 30, g), std::vector<int>{});
    }

    void aNoValueSampleLeavesAGap() {
        COScopeCtrl chart;
        // At shift 4 each sample is four pixels apart; of the six samples, segments 1 to 2 and 2
        // to 3 touch the no-value sample, so roughly right - 16 to right - 8 stays empty.
        Prepare(chart, 600, 300, 4);
        for (const double value : {10.0, 10.0, kNoValue, 10.0, 10.0, 10.0}) {
            chart.AddSample(Column(value));
        }
        const ScopeGeometry& g = chart.Geometry();
        const int right = g.plotRight;
        const int y = ExpectedY(g, 10.0);
        const QImage picture = chart.ComposedImage();
        QCOMPARE(PixelAt(picture, right - 18, y), kBlue); // samples 0 -> 1
        for (int x = right - 15; x <= right - 9; ++x) {
            QVERIFY2(PixelAt(picture, x, y) != kBlue, qPrintable(QString::number(right - x)));
        }
        QCOMPARE(PixelAt(picture, right - 6, y), kBlue); // samples 3 -> 4
        QCOMPARE(PixelAt(picture, right - 1, y), kBlue); // samples 4 -> 5
        // The history holds one more column than samples fed, so column 3 is the third sample, the
        // no-value one, stored as an infinity.
        QVERIFY2(std::isinf(chart.History().Column(3)[0]), "the gap stays in the history");
    }

    void outOfRangeLinesLeaveNoMarkOutsideThePlotAndGridShowsThrough() {
        COScopeCtrl chart;
        Prepare(chart, 600, 300);
        // Three grid lines are set and the background is rebuilt so the grid exists before any
        // sample is drawn over it.
        chart.SetGridLines(3);
        chart.Rebuild(true);
        // 500 and -500 lie far outside the -100 .. 100 range, so the lines toward them would run
        // off the plot unless they are clipped.
        for (const double value : {0.0, 500.0, 500.0, -500.0, 0.0}) {
            chart.AddSample(Column(value));
        }
        const ScopeGeometry& g = chart.Geometry();
        const QImage picture = chart.ComposedImage();
        // Around the newest samples, from six pixels left of plotRight to five right of it,
        // nothing above plotTop or below plotBottom may be coloured.
        for (int x = g.plotRight - 6; x <= g.plotRight + 5; ++x) {
            for (int y = 0; y < g.plotTop; ++y) {
                QCOMPARE(PixelAt(picture, x, y), kWhite);
            }
            for (int y = g.plotBottom + 1; y < g.plotBottom + 6; ++y) {
                QCOMPARE(PixelAt(picture, x, y), kWhite);
            }
        }
        QCOMPARE(PixelAt(picture, g.plotRight - 3, g.plotTop), kGrey);     // the frame stays
        QCOMPARE(PixelAt(picture, g.plotRight - 2, g.plotTop + 1), kBlue); // clipped, not lost
        // A grid dot far from the lines is still visible through the plot layer.
        QCOMPARE(PixelAt(picture, g.plotLeft + 8, kestrova::GridLineY(g, 1, 3)), kGrey);
    }

    // The replay after a resize draws exactly the newest (plot width / shift + 1) samples: the
    // picture equals that of a chart of the new size fed only those.
    void replayAfterResizeDrawsTheNewestColumns() {
        // A steep saw tooth: the leftmost column shows whether the oldest sample was replayed.
        std::vector<double> walk;
        for (int i = 0; i < 1000; ++i) {
            // Values step -90, -60, ..., 90 and then jump back, repeating every seven samples.
            walk.push_back(-90.0 + (i % 7) * 30.0);
        }
        // Four pixels a sample, so the oldest replayed segment is wider than the clipped column.
        COScopeCtrl resized;
        Prepare(resized, 800, 300, 4);
        for (const double sample : walk) {
            resized.AddSample(Column(sample));
        }
        resized.resize(500, 250);
        // The resize is handled through events, so the check retries until the geometry reports
        // the new width.
        QTRY_COMPARE(resized.Geometry().clientWidth, 500);
        QCOMPARE(resized.History().Size(), walk.size() + 1); // older samples stay in history

        // Example: a plot 480 pixels wide at shift 4 would replay 480 / 4 + 1 = 121 samples.
        const int visible = resized.Geometry().PlotWidth() / resized.Shift() + 1;
        auto fedWithNewest = [&](int count) {
            COScopeCtrl fresh;
            Prepare(fresh, 500, 250, 4);
            for (size_t i = walk.size() - count; i < walk.size(); ++i) {
                fresh.AddSample(Column(walk[i]));
            }
            return fresh.ComposedImage();
        };
        QCOMPARE(resized.ComposedImage(), fedWithNewest(visible));
        // Feeding one sample fewer must give a different picture, which shows the oldest replayed
        // sample is really drawn.
        QVERIFY(resized.ComposedImage() != fedWithNewest(visible - 1));
    }

    // Eight of the longest names the plot window gives: each keeps its whole name, and graph 8's
    // sample line is drawn below the plot in its colour.
    void everyTraceKeepsAReadableLegendEntry_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("the plot window's default") << QSize(800, 370);
        QTest::newRow("narrow") << QSize(520, 300);
    }
    void everyTraceKeepsAReadableLegendEntry() {
        QFETCH(QSize, size);
        COScopeCtrl chart;
        Prepare(chart, size.width(), size.height());
        const QStringList names = {
            "AI Converted Value 1 (x1000)",       "AI Converted Value 2 (/1000)",
            "PI Converted Value 3 (x1000)",       "Velocity Command 2 [RPM] (/500)",
            "Current Command 1 [A] (x100)",       "Battery Voltage [V] (x1000)",
            "Position Command 2 [pulse] (/1000)", "Hall Count 2 [pulse] (x1000)"};
        // Trace 7, graph 8, gets its own dark green so its legend line can be found by colour.
        const QColor lastColour(0, 128, 0);
        for (int i = 0; i < names.size(); ++i) {
            chart.SetTraceName(i, names[i]);
        }
        chart.SetTraceColour(7, lastColour);
        // Rebuilding lays out the legend from the names and colours just set.
        chart.Rebuild(true);
        const QFontMetrics metrics(chart.font());
        const auto entries = chart.LegendEntries();
        QCOMPARE(int(entries.size()), names.size());
        for (const kestrova::LegendEntry& entry : entries) {
            // Each entry's name is as wide as the whole name in the chart's font, so no name has
            // been shortened.
            QCOMPARE(entry.nameWidth, metrics.horizontalAdvance(names[entry.trace]));
            QVERIFY(entry.y > chart.Geometry().plotBottom);
            // Entries sit below the plot and end within the widget's height at both sizes.
            QVERIFY(entry.y + metrics.height() <= size.height());
        }
        const kestrova::LegendEntry& last = entries.back();
        QCOMPARE(last.trace, 7);
        const QImage picture = chart.ComposedImage();
        // The sample line is looked for half a text height below the entry's top, four pixels
        // right of its start.
        const int middle = last.y + metrics.height() / 2;
        QCOMPARE(PixelAt(picture, last.x + 4, middle), lastColour);
    }

    void drawingOffKeepsRecordingAndShowsTheSamplesWhenResumed() {
        COScopeCtrl chart;
        Prepare(chart, 600, 300);
        // While drawing is off, samples still go into the history; turning it back on redraws them
        // from there.
        chart.SetDrawingEnabled(false);
        for (int i = 0; i < 10; ++i) {
            chart.AddSample(Column(50.0));
        }
        const ScopeGeometry& g = chart.Geometry();
        QCOMPARE(BlueRows(chart.ComposedImage(), g.plotRight - 3, g), std::vector<int>{});
        chart.SetDrawingEnabled(true);
        QCOMPARE(BlueRows(chart.ComposedImage(), g.plotRight - 3, g),
                 std::vector<int>{ExpectedY(g, 50.0)});
    }
};

QTEST_MAIN(OScopeCtrlTest)
#include "OScopeCtrlTest.moc"
