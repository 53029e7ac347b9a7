#pragma once

#include <boost/bimap.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "settings/ArchiveAllocations.h"
#include "settings/LayoutGrid.h"

// One shown column of a grid.
struct TGridColumnInfo {
    std::uint32_t uIndex = 0;  // index into the grid kind's column definitions
    // Width in pixels; as a signed number, negative (4294967295 in the file)
    // means the grid keeps its own width for the column.
    std::uint32_t uWidth = 0;

    QX_ARCHIVED_RECORD(TGridColumnInfo)

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& boost::serialization::make_nvp("GridColumnInfo.uIndex", uIndex);
        ar& boost::serialization::make_nvp("GridColumnInfo.uWidth", uWidth);
    }
};

// A column layout: display position (from 0, consecutive) to column.
typedef boost::bimap<unsigned int, boost::shared_ptr<TGridColumnInfo>> TGridColumnInfoMap;

enum TGridKind {
    GRID_CUSTOM_QUOTE = 0,
    GRID_OPTION_T_QUOTE = 1,
    GRID_OPTION_RISK = 2,
    GRID_UNTRADED_ORDERS = 3,
    GRID_ALL_ORDERS = 4,
    GRID_CONDITION_ORDERS = 5,
    GRID_STOP_PROFIT_PARAMS = 6,
    GRID_STOP_PROFIT_ORDERS = 7,
    GRID_QUOTE_ORDERS = 8,
    GRID_RFQ_RECORDS = 9,
    GRID_POSITIONS = 10,
    GRID_TRADES = 11,
    GRID_TRADE_SUMMARY = 12,
    GRID_FUNDS = 13,
    GRID_MESSAGES = 14,
    GRID_RFQ_NOTICES = 15,
    GRID_KIND_COUNT = 16
};

// One column definition (constant data).
struct TGridColumnDef {
    char title[64];  // GBK
    bool numeric;
    int width;  // default width in pixels
};

// One grid kind (constant data).
struct TGridColumnTable {
    char title[40];      // GBK
    char fileName[264];  // the title followed by "_Columns.xml"
    const TGridColumnDef* columns;
    int count;

    std::span<const TGridColumnDef> Columns() const {
        return {columns, static_cast<size_t>(count)};
    }
};

extern const TGridColumnTable g_GridColumnTables[GRID_KIND_COUNT];

// The folder of the layout files, relative to the working folder.
inline constexpr const char* GRID_LAYOUT_FOLDER = "customize/";

// "customize/" followed by the kind's file name.
std::string GetGridLayoutPath(TGridKind kind);

// Every definition shown in definition order at its default width.
void MakeDefaultGridLayout(std::span<const TGridColumnDef> columns, TGridColumnInfoMap& layout);

// Results of OpenGridLayout.
constexpr int GRID_LAYOUT_LOADED = 0;              // the file's layout is applied
constexpr int GRID_LAYOUT_DEFAULT = 1;             // the default layout is applied and written
constexpr int GRID_LAYOUT_DEFAULT_NOT_SAVED = -1;  // the default is applied, writing it failed
// The file was unusable: it is kept as "<file>.damaged" and the default is
// applied and written (GRID_LAYOUT_DEFAULT_NOT_SAVED when either failed).
constexpr int GRID_LAYOUT_DAMAGED = 2;

// Loads the layout file into `layout`, or the default layout when the file is
// missing or unusable, as OpenGridLayout below does, without a grid.
int LoadGridLayout(const std::string& path, std::span<const TGridColumnDef> columns,
                   TGridColumnInfoMap& layout, bool emptyIsFailure);

// Loads the layout file into `layout` and applies it to `grid`: column
// count, titles, widths (a negative stored width keeps the grid's width)
// and sort kinds. A missing file is replaced by the default layout, which is
// written to the file at once. A file that is unusable (does not parse, its
// positions are not consecutive from 0, it refers to no definition, or with
// `emptyIsFailure` it has no entries) is kept as "<file>.damaged" with a log
// line before the default is written; one that cannot be kept is not
// overwritten.
int OpenGridLayout(const std::string& path, std::span<const TGridColumnDef> columns,
                   TGridColumnInfoMap& layout, CLayoutGrid& grid, bool emptyIsFailure);

// The same for a grid kind and its layout file. The account window's kinds
// (positions to RFQ notices) treat a layout without entries as failed.
int OpenGridLayout(TGridKind kind, TGridColumnInfoMap& layout, CLayoutGrid& grid);

// Takes the grid's current widths into `layout` (-1 for a position the grid
// has no column for) and writes the layout file. Returns SaveToXml's result.
int SaveGridWidths(const std::string& path, TGridColumnInfoMap& layout, const CLayoutGrid& grid);
int SaveGridWidths(TGridKind kind, TGridColumnInfoMap& layout, const CLayoutGrid& grid);

// The same for a grid that is not a CLayoutGrid (the window layer's grid).
template <class Grid>
    requires(!std::is_base_of_v<CLayoutGrid, Grid>)
int OpenGridLayout(const std::string& path, std::span<const TGridColumnDef> columns,
                   TGridColumnInfoMap& layout, Grid& grid, bool emptyIsFailure) {
    CLayoutGridOf<Grid> columnsOf(grid);
    return OpenGridLayout(path, columns, layout, static_cast<CLayoutGrid&>(columnsOf), emptyIsFailure);
}
template <class Grid>
    requires(!std::is_base_of_v<CLayoutGrid, Grid>)
int OpenGridLayout(TGridKind kind, TGridColumnInfoMap& layout, Grid& grid) {
    CLayoutGridOf<Grid> columnsOf(grid);
    return OpenGridLayout(kind, layout, static_cast<CLayoutGrid&>(columnsOf));
}
template <class Grid>
    requires(!std::is_base_of_v<CLayoutGrid, Grid>)
int SaveGridWidths(const std::string& path, TGridColumnInfoMap& layout, Grid& grid) {
    CLayoutGridOf<Grid> columnsOf(grid);
    return SaveGridWidths(path, layout, static_cast<const CLayoutGrid&>(columnsOf));
}
template <class Grid>
    requires(!std::is_base_of_v<CLayoutGrid, Grid>)
int SaveGridWidths(TGridKind kind, TGridColumnInfoMap& layout, Grid& grid) {
    CLayoutGridOf<Grid> columnsOf(grid);
    return SaveGridWidths(kind, layout, static_cast<const CLayoutGrid&>(columnsOf));
}

// The grid column that shows definition `uIndex`, or -1 when it is hidden.
int FindLayoutColumn(const TGridColumnInfoMap& layout, unsigned int uIndex);
