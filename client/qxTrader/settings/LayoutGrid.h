#pragma once

// The column operations of a grid that applying and saving a column layout
// needs; the windows implement it over their grid control.
class CLayoutGrid {
  public:
    virtual ~CLayoutGrid() = default;

    virtual void SetColumnCount(int count) = 0;
    virtual int GetColumnCount() const = 0;
    virtual void SetColumnTitle(int column, const char* title) = 0;  // GBK
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual int GetColumnWidth(int column) const = 0;
    // Numeric columns sort by value, the others by text.
    virtual void SetColumnNumeric(int column, bool numeric) = 0;
};
