;;; melodine.el --- MELODINE scores: highlighting, `melo check', `melo lsp'  -*- lexical-binding: t; -*-

;; `ftm-mode' for .ftm scores: highlighting as the compiler reads them,
;; `;' comments, an index of dot commands and voices, `M-x compile' with
;; `melo check', and `melo lsp' as the language server through Eglot
;; (built into Emacs 29, the elpa-eglot package before) or lsp-mode.
;; Load it from your init file: (load "/path/to/editors/emacs/melodine.el")

;;; Code:

(require 'compile)

(defgroup melodine nil "MELODINE scores." :group 'languages)

(defcustom melodine-melo "melo"
  "The melo program that checks and serves the scores."
  :type 'string)

(defface ftm-dot-command-face '((t :inherit font-lock-preprocessor-face)) "A dot command's name.")
(defface ftm-parameter-face '((t :inherit font-lock-string-face)) "A dot command's parameter.")
(defface ftm-voice-header-face '((t :inherit font-lock-function-name-face)) "A voice header, M1| to M16|.")
(defface ftm-note-face '((t :inherit font-lock-constant-face)) "A note.")
(defface ftm-rest-face '((t :inherit font-lock-builtin-face)) "A rest.")
(defface ftm-accidental-face '((t :inherit font-lock-type-face)) "An accidental: # @ ~.")
(defface ftm-octave-face '((t :inherit font-lock-type-face :weight bold)) "An octave mark.")
(defface ftm-length-face '((t :inherit font-lock-negation-char-face)) "A length mark: T / - .")
(defface ftm-tie-face '((t :inherit font-lock-negation-char-face :slant italic)) "A tie: ^.")
(defface ftm-bar-line-face '((t :inherit font-lock-keyword-face)) "A bar line.")
(defface ftm-bar-check-face '((t :inherit font-lock-warning-face)) "A bar without its length check: %.")
(defface ftm-marker-face '((t :inherit font-lock-doc-face)) "A marker: P Q.")
(defface ftm-switch-name-face '((t :inherit font-lock-variable-name-face)) "A switch's name.")
(defface ftm-switch-value-face '((t :inherit font-lock-constant-face :slant italic)) "A switch's value.")

(defun ftm--header-end (line)
  "Where the voice header of LINE (M1 to M16, up to its bar) ends; nil for none.
The header runs to the first `|', or to the first `:' outside brackets: a
`[' keeps colons up to its `]'.  LINE holds no comment."
  (when (string-match "\\`[ \t]*[Mm][ \t]*\\+?0*\\(1[0-6]\\|[1-9]\\)\\(?:[^0-9]\\|\\'\\)" line)
    (let ((i (match-end 1)) brackets end)
      (while (and (not end) (< i (length line)))
        (let ((c (aref line i)))
          (cond ((or (eq c ?|) (and (eq c ?:) (not brackets))) (setq end (1+ i)))
                ((eq c ?\[) (setq brackets t))
                ((eq c ?\]) (setq brackets nil))))
        (setq i (1+ i)))
      end)))

(defun ftm--blank-p (char) (<= char ?\s))

(defun ftm--letter-names-p ()
  "Whether a .LINE5 stands in the header, the lines before the first voice."
  (save-excursion
    (save-match-data
      (goto-char (point-min))
      (let (found done)
        (while (and (not done) (not (eobp)))
          (let ((line (buffer-substring-no-properties (point) (line-end-position))))
            (setq line (replace-regexp-in-string ";.*" "" line))
            (cond ((ftm--header-end line) (setq done t))
                  ((let ((case-fold-search t)) (string-match-p "\\`[ \t]*\\.line5\\(?:[ \t]\\|\\'\\)" line))
                   (setq found t done t))))
          (forward-line 1))
        found))))

(defun ftm--mark-face (char letters)
  "The face of one character of music, outside a switch group."
  (let ((c (upcase char)))
    (cond ((and (>= c ?1) (<= c ?7)) (and (not letters) 'ftm-note-face))
          ((and (>= c ?A) (<= c ?G)) (and letters 'ftm-note-face))
          ((memq c '(?W ?X ?Y ?Z)) 'ftm-note-face)
          ((eq c ?0) 'ftm-rest-face)
          ((memq c '(?# ?@ ?~)) 'ftm-accidental-face)
          ((memq c '(?+ ?_)) 'ftm-octave-face)
          ((memq c '(?T ?/ ?- ?.)) 'ftm-length-face)
          ((eq c ?^) 'ftm-tie-face)
          ((memq c '(?| ?:)) 'ftm-bar-line-face)
          ((eq c ?%) 'ftm-bar-check-face)
          ((memq c '(?P ?Q)) 'ftm-marker-face))))

(defun ftm--face (start end face)
  (when (and face (< start end)) (put-text-property start end 'face face)))

(defun ftm--switch-item (start end)
  "Faces for one item of a switch group, between START and END."
  (while (and (< start end) (ftm--blank-p (char-after start))) (setq start (1+ start)))
  (while (and (> end start) (ftm--blank-p (char-before end))) (setq end (1- end)))
  (when (< start end)
    (let* ((eq (save-excursion (goto-char start) (search-forward "=" end t)))
           (name-end (if eq (1- eq) end)))
      (while (and (> name-end start) (ftm--blank-p (char-before name-end))) (setq name-end (1- name-end)))
      (if (and (not eq) (= (- name-end start) 1) (memq (upcase (char-after start)) '(?A ?B ?C ?D ?E ?F ?G)))
          (ftm--face start name-end 'ftm-octave-face)
        (ftm--face start name-end 'ftm-switch-name-face))
      (when eq
        (let ((value eq))
          (while (and (< value end) (ftm--blank-p (char-after value))) (setq value (1+ value)))
          (ftm--face value end 'ftm-switch-value-face))))))

(defun ftm--switch-group (open end)
  "Faces for the switch group opened at OPEN; the place after it."
  (let ((close (1+ open)))
    (while (and (< close end) (not (memq (char-after close) '(?\] ?\[ ?|)))) (setq close (1+ close)))
    (let ((item (1+ open)))
      (while (<= item close)
        (let ((comma item))
          (while (and (< comma close) (not (eq (char-after comma) ?,))) (setq comma (1+ comma)))
          (ftm--switch-item item comma)
          (setq item (1+ comma)))))
    (if (and (< close end) (eq (char-after close) ?\])) (1+ close) close)))

(defun ftm--fontify-line (letters)
  "Faces for the line at point, up to its comment."
  (let* ((bol (line-beginning-position))
         (eol (save-excursion (goto-char bol) (if (search-forward ";" (line-end-position) t)
                                                 (1- (point)) (line-end-position)))))
    (while (and (> eol bol) (ftm--blank-p (char-before eol))) (setq eol (1- eol)))
    (goto-char bol)
    (cond
     ((looking-at "[ \t]*\\(\\.[^ \t;\n]*\\)")
      (ftm--face (match-beginning 1) (min eol (match-end 1)) 'ftm-dot-command-face)
      (let ((p (match-end 1)))
        (while (and (< p eol) (ftm--blank-p (char-after p))) (setq p (1+ p)))
        (ftm--face p eol 'ftm-parameter-face)))
     ((ftm--header-end (buffer-substring-no-properties bol eol))
      (let* ((start (save-excursion (skip-chars-forward " \t" eol) (point)))
             (p (+ bol (ftm--header-end (buffer-substring-no-properties bol eol)))))
        (ftm--face start p 'ftm-voice-header-face)
        (while (< p eol)
          (if (eq (char-after p) ?\[)
              (setq p (ftm--switch-group p eol))
            (ftm--face p (1+ p) (ftm--mark-face (char-after p) letters))
            (setq p (1+ p)))))))))

(defun ftm--fontify (limit)
  "A font-lock matcher that gives the music its faces up to LIMIT.
It puts the faces itself and matches nothing."
  (let ((letters (ftm--letter-names-p)))
    (save-excursion
      (save-match-data
        (beginning-of-line)
        (while (< (point) limit)
          (ftm--fontify-line letters)
          (forward-line 1)))))
  (goto-char limit)
  nil)

(defvar ftm-font-lock-keywords '((ftm--fontify))
  "The music's faces; the comments come from the syntax table.")

(defvar ftm-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?\; "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\" "." table)
    (modify-syntax-entry ?\' "." table)
    (modify-syntax-entry ?\[ "(]" table)
    (modify-syntax-entry ?\] ")[" table)
    table)
  "Only `;' means something to the compiler: it starts a comment.")

(defvar ftm-imenu-generic-expression
  '(("Header" "^[ \t]*\\(\\.[^ \t;\n]+\\)" 1)
    ("Voices" "^[ \t]*\\([Mm][ \t]*\\+?0*\\(?:1[0-6]\\|[1-9]\\)\\)\\(?:[^0-9;\n][^;\n]*\\)?[|:]" 1))
  "The index without a language server.")

(defconst ftm--symbol-groups
  '(("Property" . "Header") ("Namespace" . "Voices") ("Field" . "Lines"))
  "The server's symbol kinds, named for a score.")

(defun ftm--imenu-names (index)
  "INDEX with its groups named for a score rather than by symbol kind."
  (mapcar (lambda (entry)
            (let ((name (assoc (car-safe entry) ftm--symbol-groups)))
              (if (and name (consp (cdr entry))) (cons (cdr name) (cdr entry)) entry)))
          index))

(defun ftm--eglot-managed ()
  (when (derived-mode-p 'ftm-mode)
    (add-function :filter-return (local 'imenu-create-index-function) #'ftm--imenu-names)))

;;;###autoload
(define-derived-mode ftm-mode prog-mode "FTM"
  "Major mode for MELODINE .ftm scores."
  :syntax-table ftm-mode-syntax-table
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+[ \t]*")
  (setq-local font-lock-defaults '(ftm-font-lock-keywords nil nil))
  (setq-local font-lock-multiline nil)
  (setq-local imenu-generic-expression ftm-imenu-generic-expression)
  (setq-local compile-command
              (concat melodine-melo " check "
                      (if buffer-file-name (shell-quote-argument (file-name-nondirectory buffer-file-name)) ""))))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.[Ff][Tt][Mm]\\'" . ftm-mode))

;; `melo check': path:line:column: error|warning|note: text [61nn].
(add-to-list 'compilation-error-regexp-alist 'melo)
(add-to-list 'compilation-error-regexp-alist-alist
             '(melo "^\\([^ \t\n:][^\n:]*\\):\\([0-9]+\\):\\(?:\\([0-9]+\\):\\)? \\(?:error\\|\\(warning\\)\\|\\(note\\)\\): "
                    1 2 3 (4 . 5)))

;; Eglot: started with the mode when it is there; M-x eglot otherwise.
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs `(ftm-mode ,melodine-melo "lsp"))
  (add-hook 'eglot-managed-mode-hook #'ftm--eglot-managed))
(add-hook 'ftm-mode-hook (lambda () (when (fboundp 'eglot-ensure) (eglot-ensure))))

;; lsp-mode, for those who use it instead.
(with-eval-after-load 'lsp-mode
  (add-to-list 'lsp-language-id-configuration '(ftm-mode . "ftm"))
  (lsp-register-client
   (make-lsp-client :new-connection (lsp-stdio-connection (lambda () (list melodine-melo "lsp")))
                    :activation-fn (lsp-activate-on "ftm")
                    :server-id 'melo)))

(provide 'melodine)
;;; melodine.el ends here
