/*
 * Finds a registered board or pane by linear scan; the pointer returned can dangle once its vector
 * grows.
 */
#include "shell/FrameWindows.h"

TFrameBoard* TFrameWindows::Board(const QString& name) {
    for (TFrameBoard& board : boards)
        if (board.name == name) return &board;
    return nullptr;
}

TFramePane* TFrameWindows::Pane(int id) {
    for (TFramePane& pane : panes)
        if (pane.id == id) return &pane;
    return nullptr;
}
