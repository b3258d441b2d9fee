#include "platform/unix/output/cursor_planner.hpp"

#include <algorithm>

namespace platform::posix::output {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = '\b';

// `CSI n final`, with n left out where it is 1.
std::string relative_move(int distance, char final_byte)
{
    std::string move = "\x1b[";
    if (distance != 1) {
        move += std::to_string(distance);
    }
    return move + final_byte;
}

}  // namespace

CursorPlanner::CursorPlanner(TerminalControls controls, conlib::Rect window)
    : controls_(controls), window_(window)
{
}

void CursorPlanner::start_at(conlib::Coord at)
{
    position_ = at;
    wrap_pending_ = false;
    clear_row();
}

void CursorPlanner::move_to(std::string& bytes, conlib::Coord target)
{
    if (wrap_pending_) {
        bytes += kCarriageReturn;
        position_.x = window_.left;
        wrap_pending_ = false;
    }
    if (target.y > position_.y) {
        move_down(bytes, target.y - position_.y);
    } else if (target.y < position_.y && controls_ == TerminalControls::ansi) {
        bytes += relative_move(position_.y - target.y, 'A');
        position_.y = target.y;
        clear_row();
    }
    move_across(bytes, target.x);
}

void CursorPlanner::draw(std::string& bytes, conlib::Coord at, const std::vector<std::string_view>& cells)
{
    move_to(bytes, at);
    const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
    // Must come after move_to(), which can empty row_; cells already known on this row are kept.
    row_.resize(width);
    for (const std::string_view cell : cells) {
        bytes += cell;
        const auto column = static_cast<std::size_t>(position_.x - window_.left);
        if (column < width) {
            row_[column] = cell;
        }
        ++position_.x;
    }
    // In a window from 0 to 79, 80 cells drawn from 0 bring x to 80, while the real cursor waits
    // at 79.
    if (position_.x > window_.right) {
        position_.x = window_.right;
        wrap_pending_ = true;
    }
}

void CursorPlanner::scroll(std::string& bytes)
{
    if (position_.y < window_.bottom) {
        move_down(bytes, window_.bottom - position_.y);
    }
    if (wrap_pending_ || position_.x != window_.left) {
        bytes += kCarriageReturn;
    }
    bytes += kLineFeed;
    start_at({window_.left, window_.bottom});
}

// A CR first, so that the column is known whether or not the terminal turns LF
// into CR LF.
void CursorPlanner::move_down(std::string& bytes, int rows)
{
    if (position_.x != window_.left) {
        bytes += kCarriageReturn;
    }
    bytes.append(static_cast<std::size_t>(rows), kLineFeed);
    start_at({window_.left, position_.y + rows});
}

// The shortest of: backspaces, a relative move, a CR and then forward, or the cells
// of this row drawn again.
void CursorPlanner::move_across(std::string& bytes, int target_x)
{
    const int from = position_.x;
    if (target_x == from) {
        return;
    }
    position_.x = target_x;
    if (target_x == window_.left) {
        bytes += kCarriageReturn;
        return;
    }
    const auto redrawn = [this](int begin, int end) {
        std::string cells;
        for (int x = begin; x < end; ++x) {
            const auto column = static_cast<std::size_t>(x - window_.left);
            cells += column < row_.size() && !row_[column].empty() ? row_[column] : std::string(" ");
        }
        return cells;
    };
    const bool ansi = controls_ == TerminalControls::ansi;
    const auto forward = [&](int begin) {
        if (ansi && !row_known(begin, target_x)) {
            return relative_move(target_x - begin, 'C');
        }
        std::string cells = redrawn(begin, target_x);
        if (ansi) {
            std::string move = relative_move(target_x - begin, 'C');
            return move.size() < cells.size() ? move : cells;
        }
        return cells;  // a dumb terminal gets spaces where nothing was drawn
    };
    std::string best;
    if (target_x > from) {
        best = forward(from);
    } else {
        best.assign(static_cast<std::size_t>(from - target_x), kBackspace);
        if (ansi) {
            std::string move = relative_move(from - target_x, 'D');
            best = move.size() < best.size() ? move : best;
        }
        if (ansi || row_known(window_.left, target_x)) {
            std::string again = kCarriageReturn + forward(window_.left);
            best = again.size() < best.size() ? again : best;
        }
    }
    bytes += best;
}

// The range excludes `to`, and an empty range counts as known.
bool CursorPlanner::row_known(int from, int to) const
{
    for (int x = from; x < to; ++x) {
        const auto column = static_cast<std::size_t>(x - window_.left);
        if (column >= row_.size() || row_[column].empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace platform::posix::output
