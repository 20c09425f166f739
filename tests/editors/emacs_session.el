;;; emacs_session.el --- An Emacs session with Eglot and editors/emacs  -*- lexical-binding: t; -*-
;; emacs --batch -l melodine.el -l emacs_session.el OUT SCORE HOVER-LINE HOVER-COLUMN COMPLETE-LINE COMPLETE-COLUMN
;; Opens the score, lets Eglot start `melo lsp' as the mode asks, waits for
;; the diagnostics, asks for a hover, a completion and the index, and
;; writes what it saw as JSON to OUT. Lines and columns count from 0.
(require 'eglot)
(require 'json)

(defun session-wait (predicate seconds)
  (let ((end (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) end))
      (accept-process-output nil 0.05)
      ;; The command loop's idle work, which batch mode has none of.
      (run-hooks 'post-command-hook)
      (when (bound-and-true-p flymake-mode) (flymake-start)))
    (funcall predicate)))

(defun session-goto (line column)
  (goto-char (point-min))
  (forward-line line)
  (forward-char column))

(defun session-place (pos)
  (save-excursion (goto-char pos) (list (1- (line-number-at-pos)) (current-column))))

(let* ((args command-line-args-left)
       (out (nth 0 args))
       (result (list)))
  (setq command-line-args-left nil)
  (find-file (nth 1 args))
  (push (cons 'mode (symbol-name major-mode)) result)
  (push (cons 'managed (and (session-wait (lambda () (eglot-current-server)) 20) t)) result)
  (when (eglot-current-server)
    (session-wait (lambda () (flymake-diagnostics)) 20)
    (push (cons 'diagnostics
                (vconcat (mapcar (lambda (d)
                                   `((start . ,(vconcat (session-place (flymake-diagnostic-beg d))))
                                     (end . ,(vconcat (session-place (flymake-diagnostic-end d))))
                                     (type . ,(symbol-name (flymake-diagnostic-type d)))
                                     (text . ,(flymake-diagnostic-text d))))
                                 (sort (flymake-diagnostics)
                                       (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b)))))))
          result)
    (session-goto (string-to-number (nth 2 args)) (string-to-number (nth 3 args)))
    (let ((hover (jsonrpc-request (eglot--current-server-or-lose) :textDocument/hover
                                  (eglot--TextDocumentPositionParams))))
      (push (cons 'hover (plist-get (plist-get hover :contents) :value)) result))
    (session-goto (string-to-number (nth 4 args)) (string-to-number (nth 5 args)))
    (let ((capf (eglot-completion-at-point)))
      (push (cons 'completion (vconcat (mapcar #'substring-no-properties (and capf (all-completions "" (nth 2 capf)))))) result))
    (push (cons 'index (vconcat (mapcar #'car (funcall imenu-create-index-function)))) result))
  (with-temp-file out (insert (json-encode result)))
  (kill-emacs 0))
