/*
 * Fills the quote records by binding each key to a local's field: the three levels may be missing,
 * while the identifier, the reference date and the quote list must be present.
 */
#include "quotes/quote_store_records.hpp"

#include "time/date_json.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

QuoteRecord QuoteRecord::read(RecordReader& r) {
  QuoteRecord q;
  r.read_struct("QuoteRecord", {required_field("identifier", q.identifier), optional_field("mid", q.mid),
                                optional_field("bid", q.bid), optional_field("ask", q.ask)});
  return q;
}

QuoteStoreRecords QuoteStoreRecords::read(RecordReader& r) {
  QuoteStoreRecords s;
  r.read_struct("QuoteStoreRecords",
                {required_field("reference_date", s.reference_date), required_field("quotes", s.quotes)});
  return s;
}

}  // namespace corvane
