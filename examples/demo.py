"""A short tour of corvane: what the module offers today."""
import datetime

import corvane

classes = [name for name in corvane.__all__ if name != "CorvaneError"]
print(f"corvane loaded from {corvane.__file__}")
print(f"{len(classes)} classes registered: {', '.join(classes)}")

# Arguments take the module's own objects, ISO texts or Python dates alike.
target = corvane.Calendar("TARGET")
christmas = datetime.date(2024, 12, 25)
print(f"TARGET moves {christmas} to {target.adjust(christmas, 'Following')} (Following)")
print(f"2024-01-31 plus 1M is {corvane.Date(2024, 1, 31).add_period('1M')}")

# Every library failure is a CorvaneError carrying the library's message.
try:
    target.is_business_day("2024-02-30")
except corvane.CorvaneError as error:
    print(f"CorvaneError: {error}")
