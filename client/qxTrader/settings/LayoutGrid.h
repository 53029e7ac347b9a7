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

// A grid of the window layer (which knows no settings) seen as a CLayoutGrid: any class with
// the same column members.
template <class Grid>
class CLayoutGridOf final : public CLayoutGrid {
  public:
    explicit CLayoutGridOf(Grid& grid) : m_Grid(grid) {}

    void SetColumnCount(int count) override { m_Grid.SetColumnCount(count); }
    int GetColumnCount() const override { return m_Grid.GetColumnCount(); }
    void SetColumnTitle(int column, const char* title) override { m_Grid.SetColumnTitle(column, title); }
    void SetColumnWidth(int column, int width) override { m_Grid.SetColumnWidth(column, width); }
    int GetColumnWidth(int column) const override { return m_Grid.GetColumnWidth(column); }
    void SetColumnNumeric(int column, bool numeric) override { m_Grid.SetColumnNumeric(column, numeric); }

  private:
    Grid& m_Grid;
};
