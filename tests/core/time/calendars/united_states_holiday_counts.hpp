// Weekday closings per year, 1990 to 2040, of the six US markets that close on their own
// holidays; the columns are Settlement, LiborImpact, Nyse, GovernmentBond, Nerc and
// FederalReserve. Each count is the number of Monday-to-Friday dates of that year in the
// market's list:
//   Settlement, LiborImpact: the federal holidays of 5 U.S.C. 6103 as OPM's yearly tables
//     observe them (a Saturday holiday on the Friday before, so New Year's Day 2022 on
//     Friday 31 December 2021, counted in 2021), Martin Luther King Day from 1986 and
//     Juneteenth from 2022. The US dollar fixings took the same US days.
//   Nyse: the exchange's published holiday schedules (no Saturday New Year's Day made up,
//     Martin Luther King Day from 1998, Good Friday, Juneteenth from 2022) and its record
//     of closings: 27 April 1994, 11 to 14 September 2001, 11 June 2004, 2 January 2007,
//     29 and 30 October 2012, 5 December 2018, 9 January 2025.
//   GovernmentBond: SIFMA's (before 2006 the Bond Market Association's) recommended full
//     closes: Good Friday but in 1994, 1996, 1999, 2007, 2010, 2012, 2015, 2021, 2023 and
//     2026, when it recommended an early close for the employment report; no close on the
//     Friday before a Saturday New Year's Day or Veterans Day; and the closings of
//     12 September 2001, 11 June 2004, 30 October 2012 and 5 December 2018 (9 January 2025
//     was a 2 pm close, so a business day).
//   Nerc: NERC's six off-peak holidays, a Sunday one on the Monday after, a Saturday one
//     not moved.
//   FederalReserve: the Federal Reserve System's holiday schedules (a Sunday holiday on the
//     Monday after; open on the Friday before a Saturday holiday).
// Years past the published schedules follow the same standing rules. The counts were
// drawn up by listing each year's holidays forward from those lists, not from this
// library's rule; spot checks against the printed schedules: NYSE 2001 13, 2012 11,
// 2022 9, 2025 11; SIFMA 2023 10, 2024 12, 2025 12, 2026 11; Federal Reserve 2022 10, 2027 9; OPM 2021 11
// (its 12 less 18 June, with 31 December), 2027 12.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

struct UnitedStatesHolidayCount {
  std::int32_t year;
  std::array<int, 6> per_market;
};

inline constexpr UnitedStatesHolidayCount kUnitedStatesHolidayCounts[] = {
    {1990, {10, 10,  8, 11,  6, 10}},
    {1991, {10, 10,  8, 11,  6, 10}},
    {1992, {10, 10,  8, 11,  5,  9}},
    {1993, {11, 11,  8, 11,  5,  9}},
    {1994, { 9,  9,  8,  9,  5,  9}},
    {1995, {10, 10,  8, 10,  6,  9}},
    {1996, {10, 10,  8, 10,  6, 10}},
    {1997, {10, 10,  8, 11,  6, 10}},
    {1998, {10, 10,  9, 11,  5,  9}},
    {1999, {11, 11,  9, 10,  5,  9}},
    {2000, { 9,  9,  8,  9,  5,  8}},
    {2001, {10, 10, 13, 12,  6, 10}},
    {2002, {10, 10,  9, 11,  6, 10}},
    {2003, {10, 10,  9, 11,  6, 10}},
    {2004, {11, 11, 10, 12,  5,  9}},
    {2005, { 9,  9,  8, 10,  5,  9}},
    {2006, {10, 10,  9, 10,  6,  9}},
    {2007, {10, 10, 10, 10,  6, 10}},
    {2008, {10, 10,  9, 11,  6, 10}},
    {2009, {10, 10,  9, 11,  5,  9}},
    {2010, {11, 11,  9, 10,  5,  9}},
    {2011, { 9,  9,  8, 10,  5,  9}},
    {2012, {10, 10, 11, 11,  6, 10}},
    {2013, {10, 10,  9, 11,  6, 10}},
    {2014, {10, 10,  9, 11,  6, 10}},
    {2015, {10, 10,  9, 10,  5,  9}},
    {2016, {10, 10,  9, 11,  6, 10}},
    {2017, {10, 10,  9, 10,  6,  9}},
    {2018, {10, 10, 10, 12,  6, 10}},
    {2019, {10, 10,  9, 11,  6, 10}},
    {2020, {10, 10,  9, 11,  5,  9}},
    {2021, {11, 11,  9, 10,  5,  9}},
    {2022, {10, 10,  9, 11,  5, 10}},
    {2023, {11, 11, 10, 10,  6, 10}},
    {2024, {11, 11, 10, 12,  6, 11}},
    {2025, {11, 11, 11, 12,  6, 11}},
    {2026, {11, 11, 10, 11,  5, 10}},
    {2027, {12, 12, 10, 12,  5,  9}},
    {2028, {10, 10,  9, 10,  5,  9}},
    {2029, {11, 11, 10, 12,  6, 11}},
    {2030, {11, 11, 10, 12,  6, 11}},
    {2031, {11, 11, 10, 12,  6, 11}},
    {2032, {12, 12, 10, 12,  5,  9}},
    {2033, {10, 10,  9, 11,  5, 10}},
    {2034, {11, 11, 10, 11,  6, 10}},
    {2035, {11, 11, 10, 12,  6, 11}},
    {2036, {11, 11, 10, 12,  6, 11}},
    {2037, {11, 11, 10, 12,  5, 10}},
    {2038, {12, 12, 10, 12,  5,  9}},
    {2039, {10, 10,  9, 11,  5, 10}},
    {2040, {11, 11, 10, 12,  6, 11}},
};

}  // namespace corvane
