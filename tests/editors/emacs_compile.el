;;; emacs_compile.el --- `melo check' read by compilation-mode  -*- lexical-binding: t; -*-
;; emacs --batch -l melodine.el -l emacs_compile.el OUT CHECK-OUTPUT
;; Each message compilation-mode finds, as JSON: file, line, column, type
;; (0 note, 1 warning, 2 error).
(require 'json)
(let ((out (nth 0 command-line-args-left))
      (input (nth 1 command-line-args-left))
      (found (list)))
  (setq command-line-args-left nil)
  (with-temp-buffer
    (insert-file-contents input)
    (compilation-mode)
    (font-lock-ensure)
    (compilation--ensure-parse (point-max))
    (goto-char (point-min))
    (while (not (eobp))
      (let ((message (get-text-property (point) 'compilation-message)))
        (when message
          ;; A location's file struct begins with (FILE DIRECTORY . FORMATS).
          (let ((loc (compilation--message->loc message)))
            (push `((file . ,(caar (compilation--loc->file-struct loc)))
                    (line . ,(compilation--loc->line loc))
                    (column . ,(compilation--loc->col loc))
                    (type . ,(compilation--message->type message)))
                  found))))
      (forward-line 1)))
  (with-temp-file out (insert (json-encode (vconcat (nreverse found)))))
  (kill-emacs 0))
