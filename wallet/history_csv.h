#pragma once
// A wallet's history as CSV for spreadsheets and accounting (RFC 4180): a header line, then one
// line per row, every line ended by CR LF. Columns:
//   timestamp     the block's time in ISO 8601 UTC, whole seconds ("2025-12-15T12:00:00Z"); empty
//                 for a time outside the years 1970 to 9999
//   amount        signed KRDN, the shortest text that reads back as the node's number; empty
//                 beyond kMaxAmountUnits (wallet/amount.h) either way
//   direction     "mined", "received" or "sent"
//   counterparty  the sender's or the single recipient's whole address
//   block         the block's index
//   details       the row's label and detail as the dashboard shows them
// Node texts are made printable (net/printable_text.h) and cut, a field holding a comma, a quote
// or a line end is quoted with its quotes doubled, and a text field that a spreadsheet would run
// as a formula ("=", "+", "-", "@" or their full-width forms first, after any blanks) gets a
// leading "'".
#include <string>
#include <vector>

#include "wallet/account_history.h"

std::string history_csv(const std::vector<HistoryRecord>& records);

// One field as RFC 4180 writes it: as it stands, or quoted when it holds a comma, a quote, CR
// or LF.
std::string csv_field(const std::string& text);
