import threading


def raised_on_another_thread(action):
    """Runs `action` on a new thread and returns what it raised there (None if nothing).

    BaseException is caught on purpose: the library's panic exception is not an Exception.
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
