import threading


def raised_on_another_thread(action):
    """Runs `action` on a new thread and returns what it raised there (None if nothing).

    BaseException is caught on purpose, so that an error of the wrong kind (the library's
    panic exception is not an Exception) is seen by the test rather than lost with the thread.
    """
    caught = []

    def run():
        try:
            action()
        except BaseException as e:
            caught.append(e)

    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    return caught[0] if caught else None


def wrong_thread_message(class_name):
    """The message of the RuntimeError raised when a thread-bound object is used elsewhere."""
    return f"{class_name} is bound to the thread that created it and was used from another thread"


def assert_refused_on_another_thread(action, class_name):
    """`action` fails on another thread with the catchable RuntimeError naming `class_name`."""
    error = raised_on_another_thread(action)
    assert type(error) is RuntimeError, repr(error)
    assert str(error) == wrong_thread_message(class_name)
