#pragma once

// What the binder selection's tests share: a form whose general cards give a few candidate
// binders on every tab.

namespace folvanselect {

// General cards: sales offer apartments (50) and villas (51), rent apartments, purchase
// requests apartments and courtyard houses (52).
inline const char* const kForm = R"([
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "ویلایی", "request_title": "ویلایی"}]},
  {"trade_type": 2, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 5, "property_type": -2, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 52, "parent_key": "property", "title": "مغازه", "request_title": "مغازه"}]}
])";

}  // namespace folvanselect
