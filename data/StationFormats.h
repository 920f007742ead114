#pragma once
// Observation formats that stations and their networks write, each told by
// its content and read without options:
//
//   buoy                a buoy's standard meteorological file: a header of
//                       fixed names (#YY MM DD hh mm WDIR WSPD ...), in
//                       newer files a "#" line of units under it, then
//                       blank-separated rows; times UTC, "MM" (and in older
//                       files 99.0 for a speed, 999 for a direction) missing
//   logger              a data logger's table (TOA5): four quoted header
//                       lines (the file's own with the station's name, the
//                       column names, their units, their processing), then
//                       comma-separated rows; times on the logger's clock,
//                       "NAN" missing
//   platform-headerless a weather platform's hourly CSV without its header:
//                       date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,
//                       pres,tsun,coco; km/h, UTC, an empty field missing
#include "ObservationFormats.h"
#include "ObservationOptions.h"

#include <memory>
#include <string_view>

bool RecognisesBuoy(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeBuoyDecoder(const ObservationOptions& options);

bool RecognisesLogger(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeLoggerDecoder(const ObservationOptions& options);

bool RecognisesPlatformHeaderless(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakePlatformHeaderlessDecoder(const ObservationOptions& options);
