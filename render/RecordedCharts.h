#pragma once
// What the drawing module and the program's own drawing from kept faces
// share, so that both draw a run's pictures alike: the faces a run's texts
// use, the rose's recording, the look's warnings and the failures' texts.
#include "ChartPicture.h"
#include "FaceFacts.h"
#include "RenderCharts.h"
#include "RenderOptions.h"
#include "WindRose.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// Every face the run's texts are drawn in: the options' font, and for roses
// its bold for the panels' titles.
std::vector<TFont> RunFaces(const RenderOptions& options);

// Whether `faces` (the run's, as RunFaces gives them) answer every text the
// run can draw, known before it starts: the monthly chart's compass points
// and month names. A rose's texts come from its data (its figures, the
// panels' names), so a rose is never known to be answered.
bool FacesAnswerEveryText(const RenderOptions& options, const std::vector<FaceFacts>& faces);

// The rose's picture of a run: one rose, or the panels as a grid, whose
// outer ring is at scaleMax percent (0: the largest petal's).
std::unique_ptr<ChartPicture> RecordRunRose(const RenderOptions& options, std::span<const RosePanel> panels, bool grid,
                                            double scaleMax, const TextMetrics& metrics);

// What the options' look asks for that cannot be drawn as asked, from the
// facts of the options' font: a family that is not installed.
std::vector<std::string> FontLookWarnings(const RenderOptions& options, const FaceFacts& facts);

// The exception being handled, of drawing the input `name`'s chart (or its
// rose, when `rose`), thrown again as the command line tells it:
// "NAME: reason". Called only inside a catch block.
[[noreturn]] void RethrowAsChartFailure(const std::string& name, bool rose);

// A run's drawing from the kept faces' facts, in the program's own process:
// its charts recorded and written as EMF, WMF or SVG. A text the facts do not
// answer is drawn by `module` instead, called (on the job's thread, which
// must be the main thread) the first time one is needed; with no module
// (a run of several jobs, whose every text FacesAnswerEveryText) such a
// text fails its chart.
std::unique_ptr<RunCharts> KeptFacesRun(const RenderOptions& options, std::vector<FaceFacts> faces,
                                        RenderCharts& (*module)());
