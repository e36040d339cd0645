#pragma once

class QHeaderView;

/// The width a section of `header` needs to show its title whole.
int headerTitleWidth(const QHeaderView *header, int section);

/// Widens every section of `header` narrower than its title; wider sections keep their width.
void widenToTitles(QHeaderView *header);
