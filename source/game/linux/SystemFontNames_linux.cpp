#include "SystemFontNames_linux.h"

namespace game {

namespace {

struct StandIn {
    const char* name;
    const char* installed;  // a PostScript name of fonts-liberation2 or fonts-dejavu-core
};

// Liberation's families keep the widths of the fonts they replace, so texts
// measure and wrap as they did; DejaVu Sans is Verdana's nearest.
const StandIn STAND_INS[] = {
    {"Helvetica", "LiberationSans"},
    {"Helvetica-Bold", "LiberationSans-Bold"},
    {"Helvetica-Oblique", "LiberationSans-Italic"},
    {"Helvetica-BoldOblique", "LiberationSans-BoldItalic"},
    {"Helvetica Neue", "LiberationSans"},
    {"HelveticaNeue", "LiberationSans"},
    {"HelveticaNeue-Bold", "LiberationSans-Bold"},
    {"Arial", "LiberationSans"},
    {"ArialMT", "LiberationSans"},
    {"Arial-BoldMT", "LiberationSans-Bold"},
    {"Arial-ItalicMT", "LiberationSans-Italic"},
    {"Arial-BoldItalicMT", "LiberationSans-BoldItalic"},
    {"Times New Roman", "LiberationSerif"},
    {"TimesNewRomanPSMT", "LiberationSerif"},
    {"TimesNewRomanPS-BoldMT", "LiberationSerif-Bold"},
    {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
    {"TimesNewRomanPS-BoldItalicMT", "LiberationSerif-BoldItalic"},
    {"Times-Roman", "LiberationSerif"},
    {"Times-Bold", "LiberationSerif-Bold"},
    {"Courier", "LiberationMono"},
    {"Courier-Bold", "LiberationMono-Bold"},
    {"Courier New", "LiberationMono"},
    {"CourierNewPSMT", "LiberationMono"},
    {"CourierNewPS-BoldMT", "LiberationMono-Bold"},
    {"Verdana", "DejaVuSans"},
    {"Verdana-Bold", "DejaVuSans-Bold"},
};

}  // namespace

const char* standInFontName(const std::string& name) {
    for (const StandIn& standIn : STAND_INS)
        if (name == standIn.name) return standIn.installed;
    return nullptr;
}

}  // namespace game
