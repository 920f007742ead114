#pragma once
// The integrated surface data's two forms: its fixed-width records (a
// control and a mandatory data section, then additional sections), and its
// "lite" form of twelve blank-separated columns of hourly values.
#include "ObservationFormats.h"

#include <memory>
#include <string_view>

// The records: the first lines have digits where the control section has
// them, and the length the record's own count of its additional characters
// gives.
bool RecognisesIsdRecords(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeIsdRecordDecoder(const ObservationOptions& options);

// The lite form: the first lines have twelve whole numbers, the first four a
// date and an hour of the day.
bool RecognisesIsdLite(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeIsdLiteDecoder(const ObservationOptions& options);
